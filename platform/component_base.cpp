// SPDX-License-Identifier: MIT
// TComponent: owned components are deleted in reverse order of creation.
#include "platform/component_base.h"

#include <algorithm>

namespace quirn {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_ != nullptr) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  while (!components_.empty())
    delete components_.back();  // each removes itself from the list
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* component) {
  components_.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) noexcept {
  auto found = std::find(components_.begin(), components_.end(), component);
  if (found != components_.end()) components_.erase(found);
}

}  // namespace quirn
