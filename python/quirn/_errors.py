# SPDX-License-Identifier: MIT
"""QuirnError: a scan that failed, with the component's error number and text."""


class QuirnError(OSError):
    """A scan that failed.

    errnum and errtext are the component's error number and text, as the command's exit status and
    message give them: 1 "File Does not exist" (also a directory), 2 for a file with fewer lines than
    start_line, 3 "File I/O Error" for a read that failed while a line was read, and 4 for any other
    failure to open or read the file, whose text names the operation and the system's reason (errno
    then holds the system's error code).
    """

    def __init__(self, errnum, errtext, filename=None, system_errno=None):
        super().__init__(system_errno, errtext, filename)
        self.errnum = errnum
        self.errtext = errtext

    def __str__(self):
        if self.errnum == 4 or self.filename is None:
            return self.errtext
        return f"{self.filename}: {self.errtext}"

    def __reduce__(self):
        # Sent whole between processes (a cluster's worker to its client).
        return (type(self), (self.errnum, self.errtext, self.filename, self.errno))
