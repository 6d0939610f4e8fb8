#pragma once
// One object of the raytraced world: a sphere or a vertical cylinder of
// finite height. World y points down; the ground is a huge sphere whose top
// touches y = 0. The cached fields hold zeros in the stored sets and become
// valid when PrepareObjects has run in the current frame.
#include <cstdint>

#include "state/vector3.h"

namespace q2 {

enum : int16_t { kSphere = 0, kCylinder = 1 };

struct SceneObject {
  Vec3 Centre;  // a cylinder's axis passes through (x, z); its y is ignored
  float Radius = 0.0f;
  float LowerY = 0.0f, UpperY = 0.0f;  // cylinder extent along y
  int16_t Kind = kSphere;
  Vec3 Diffuse;     // reflectance for the light's direct contribution
  Vec3 Ambient;     // added at every hit
  Vec3 Reflection;  // per-channel weight of the reflected colour
  uint8_t CastsShadow = 0;
  uint8_t Reflective = 0;
  // Cached per frame by PrepareObjects:
  float RadiusSquared = 0.0f;
  float InverseRadius = 0.0f;
  float CameraC = 0.0f;         // |camera offset|^2 - r^2 (horizontal for a cylinder)
  float CameraRoot = 0.0f;      // sqrt(CameraC); NaN with the camera inside a sphere
  float CameraDistance = 0.0f;  // lower bound of the camera's distance to the surface
  Vec3 CameraOffset;            // camera - centre (y 0 for a cylinder)
  float LightC = 0.0f;
  float LightRoot = 0.0f;  // NaN with the light inside a sphere
  float LightDistance = 0.0f;
  Vec3 LightOffset;
};

}  // namespace q2
