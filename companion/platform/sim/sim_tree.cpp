/*
 * Turns scene JSON into a flat list of nodes in which links between nodes are indices into that
 * list. build stores a node, then hands its attributes to setAttribute, which comes back to build
 * for inline elements, so a whole tree grows from one call. Attributes that name other nodes by id
 * wait in pendingRefs_ until resolveReferences runs, which has to come after the builds that
 * supply those ids. Removed nodes keep their slot, so indices already handed out stay right.
 */
#include "companion/platform/sim/sim_tree.h"

namespace tarnwick::sim {
namespace {

bool isRefSpec(const Json& desc) {
  return desc.is_object() && (desc.contains("ref") || desc.contains("refs"));
}

// A node desc may stand for several copies: {"repeat": N, ...}.
int repeatCount(const Json& desc) {
  if (!desc.is_object()) return 1;
  auto it = desc.find("repeat");
  // A negative count gives no copies, and a count that is not an integer gives one.
  return it != desc.end() && it->is_number_integer() ? std::max(0, it->get<int>()) : 1;
}

}  // namespace

int SimTree::find(const std::string& id) const {
  auto it = ids_.find(id);
  return it == ids_.end() ? -1 : it->second;
}

int SimTree::build(const Json& desc, int32_t pid) {
  int index = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  // The node is filled in a local and stored before its attributes are read: building a child
  // grows nodes_, which may move the elements and leave a reference dangling.
  SimNode n;
  n.pid = pid;
  n.id = desc.value("id", std::string());
  // Unnamed and repeated nodes get a generated suffix (appended piecewise:
  // GCC 12 at -O3 warns falsely on a concatenated temporary here).
  if (n.id.empty() || ids_.count(n.id)) {
    // With no suffix given out yet, a second "row" becomes "row#1" and an unnamed node after it
    // "#2".
    n.id.push_back('#');
    n.id.append(std::to_string(++generated_));
  }
  ids_[n.id] = index;
  if (auto it = desc.find("actions"); it != desc.end()) {
    if (it->is_array()) n.actions = it->get<std::vector<std::string>>();
    else if (it->is_number_integer()) n.actionsError = it->get<int32_t>();
  }
  if (auto it = desc.find("settable"); it != desc.end()) n.settable = it->get<std::vector<std::string>>();
  if (auto it = desc.find("errors"); it != desc.end()) n.errors = it->get<std::map<std::string, int32_t>>();
  n.writeMode = desc.value("writes", std::string("accept"));
  n.delayMs = desc.value("delayMs", 0.0);
  nodes_[static_cast<size_t>(index)] = std::move(n);

  if (auto it = desc.find("attributes"); it != desc.end()) {
    for (const auto& [name, value] : it->items()) setAttribute(index, name, value, pid);
  }
  if (auto it = desc.find("children"); it != desc.end()) setAttribute(index, "AXChildren", {{"elements", *it}}, pid);
  if (auto it = desc.find("windows"); it != desc.end()) setAttribute(index, "AXWindows", {{"elements", *it}}, pid);
  return index;
}

SimAttribute SimTree::attributeFromSpec(const Json& desc, int32_t pid) {
  SimAttribute a;
  if (desc.is_object() && desc.contains("element")) {
    a.kind = SimAttribute::Kind::Node;
    a.node = build(desc["element"], pid);
  } else if (desc.is_object() && desc.contains("elements")) {
    a.kind = SimAttribute::Kind::Nodes;
    for (const Json& child : desc["elements"]) {
      for (int i = repeatCount(child); i > 0; --i) a.nodes.push_back(build(child, pid));
    }
  } else {
    a.value = desc;
  }
  return a;
}

void SimTree::setAttribute(int index, const std::string& attribute, const Json& desc, int32_t pid) {
  if (isRefSpec(desc)) {
    pendingRefs_.emplace_back(index, attribute, desc);
    return;
  }
  // The value is complete before node() is called, since building inline elements can move the
  // node.
  SimAttribute a = attributeFromSpec(desc, pid);
  node(index).attributes[attribute] = std::move(a);
}

bool SimTree::resolveReferences(std::string& error) {
  // On an unknown id the attributes handled so far stay set and the rest of the list is dropped.
  auto pending = std::move(pendingRefs_);
  pendingRefs_.clear();
  for (auto& [index, attribute, desc] : pending) {
    SimAttribute a;
    if (desc.contains("ref")) {
      a.kind = SimAttribute::Kind::Node;
      a.node = find(desc["ref"].get<std::string>());
      if (a.node < 0) return error = "unknown element id: " + desc["ref"].get<std::string>(), false;
    } else {
      a.kind = SimAttribute::Kind::Nodes;
      for (const Json& id : desc["refs"]) {
        int target = find(id.get<std::string>());
        if (target < 0) return error = "unknown element id: " + id.get<std::string>(), false;
        a.nodes.push_back(target);
      }
    }
    node(index).attributes[attribute] = std::move(a);
  }
  return true;
}

void SimTree::invalidate(int index) {
  SimNode& n = node(index);
  // Stopping at a node already invalid also ends the walk when references make AXChildren
  // circular.
  if (!n.valid) return;
  n.valid = false;
  auto children = n.attributes.find("AXChildren");
  if (children != n.attributes.end()) {
    for (int child : children->second.nodes) invalidate(child);
  }
}

void SimTree::remove(int index) {
  for (SimNode& n : nodes_) {
    for (auto& [name, a] : n.attributes) {
      // A single reference turns into a plain null value, while a list just loses the entry.
      if (a.kind == SimAttribute::Kind::Node && a.node == index) a = SimAttribute{};
      std::erase(a.nodes, index);
    }
  }
  invalidate(index);
}

}  // namespace tarnwick::sim
