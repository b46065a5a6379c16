/*
 * Copies transform nodes without their animations and carries world matrices down the node tree,
 * each parent before its children.
 */
#include "render/frame.h"

#include <cassert>

DS_Frame::DS_Frame(const DS_Frame& other)
    : boundsValue(other.boundsValue),
      boundsVector(other.boundsVector),
      worldMatrix(other.worldMatrix),
      localMatrix(other.localMatrix),
      winding(other.winding),
      children(other.children) {
  // A unique_ptr cannot be shared, so the copy's animation stays null; the assert keeps an
  // animated frame from losing its motion unnoticed.
  assert(!other.animation && "a frame that owns an animation is not copied");
}

DS_Frame& DS_Frame::operator=(const DS_Frame& other) {
  assert(!other.animation && "a frame that owns an animation is not copied");
  boundsValue = other.boundsValue;
  boundsVector = other.boundsVector;
  worldMatrix = other.worldMatrix;
  localMatrix = other.localMatrix;
  // Drops any animation this frame owned, so it matches the animation-less source.
  animation.reset();
  winding = other.winding;
  children = other.children;
  return *this;
}

void DS_Frame::Update(const base::Matrix* parentWorld) {
  if (animation) {
    animation->Animate(*this);
  } else {
    worldMatrix = localMatrix;
  }
  // The parent is applied after the animation or local matrix and before the children run, so each
  // child reads its parent's finished world matrix.
  if (parentWorld)
    worldMatrix = worldMatrix * *parentWorld;
  for (DS_Frame* child : children)
    child->Update(&worldMatrix);
}
