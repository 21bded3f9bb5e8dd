// SPDX-License-Identifier: MIT
// TComponent: owner-based lifetime. A component destroys the components it owns when it is destroyed.
#pragma once

#include <vector>

namespace quirn {

class TComponent {
 public:
  // Registers the new component with its owner (which may be null); owned components are deleted by the
  // owner, so they must be created with new.
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  [[nodiscard]] TComponent* Owner() const noexcept { return owner_; }
  [[nodiscard]] int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }

 private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component) noexcept;

  TComponent* owner_;
  std::vector<TComponent*> components_;
};

}  // namespace quirn
