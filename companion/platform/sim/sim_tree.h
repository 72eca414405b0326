#pragma once
// The accessibility trees of a simulated desktop: nodes built from scene
// JSON, their attributes, actions and behaviours, and the edits that
// scripted reactions make.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick::sim {

// One attribute of a node: a plain value (as scene JSON), one node, or a
// list of nodes.
struct SimAttribute {
  enum class Kind { Value, Node, Nodes };
  Kind kind = Kind::Value;
  Json value;               // Kind::Value; null means "no value"
  int node = -1;            // Kind::Node
  std::vector<int> nodes;   // Kind::Nodes
};

// One user-interface element of a simulated application.
struct SimNode {
  std::string id;                                  // scene name, or generated
  int32_t pid = 0;                                 // owning process
  std::map<std::string, SimAttribute> attributes;  // "AXChildren" included
  std::vector<std::string> actions;
  std::optional<int32_t> actionsError;             // copyActionNames fails with it
  std::vector<std::string> settable;               // attributes that can be written
  std::map<std::string, int32_t> errors;           // "AXTitle", "set:AXValue", "action:AXPress", "settable:AXValue"
  std::string writeMode = "accept";                // "accept", "upper", "ignore"
  double delayMs = 0;                              // cost of every call on it
  bool valid = true;                               // false once removed
};

// All nodes of a scene, addressed by index; ids resolve to indices.
class SimTree {
 public:
  // Builds a node (and the nodes inline in its attributes) owned by pid.
  // Returns its index. References by id ({"ref": ...}) are resolved later by
  // resolveReferences, once every node exists.
  int build(const Json& desc, int32_t pid);
  // Resolves {"ref": id} and {"refs": [...]} values; false with a message
  // when an id is unknown.
  bool resolveReferences(std::string& error);

  SimNode& node(int index) { return nodes_[static_cast<size_t>(index)]; }
  const SimNode& node(int index) const { return nodes_[static_cast<size_t>(index)]; }
  size_t size() const { return nodes_.size(); }
  // The node with that id; -1 when there is none.
  int find(const std::string& id) const;

  // Sets one attribute from scene JSON (inline elements, refs or a value).
  void setAttribute(int index, const std::string& attribute, const Json& desc, int32_t pid);
  // Detaches a node from every list and reference and marks its subtree
  // invalid, so that old handles to it fail.
  void remove(int index);

 private:
  SimAttribute attributeFromSpec(const Json& desc, int32_t pid);
  void invalidate(int index);

  std::vector<SimNode> nodes_;
  std::map<std::string, int> ids_;
  // Attributes still naming ids: (node, attribute, desc).
  std::vector<std::tuple<int, std::string, Json>> pendingRefs_;
  int generated_ = 0;
};

}  // namespace tarnwick::sim
