// C++ outside every layer.
int main() {
  return 0;
}
