/*
 * Keeps the tree of host objects: lists own their nodes, and a process-wide table maps each live
 * node's id to its address. A node enters the table when constructed and leaves it when destroyed,
 * which is how resolveLink tells a live target from a freed one. Ownership passes through append
 * and take of NodeList, whichever way a node is moved or freed. To find its document, a node
 * climbs from list to owning node until a list belongs to a document.
 */
#include "host/nodes/node.h"

#include "host/nodes/document.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace host {

namespace {

// Every live node by its unique id, so that links can tell a live object from a freed one.
struct LiveNodes {
    std::mutex mutex;
    std::unordered_map<UInt64, Node*> byUid;
};

LiveNodes& liveNodes() {
    static LiveNodes* nodes = new LiveNodes; // never destroyed: nodes may outlive static destruction
    return *nodes;
}

// Counting starts at 1 because uid 0 means no link; the atomic increment gives nodes built on
// different threads distinct ids.
std::atomic<UInt64> nextUid{1};

} // namespace

Node::Node(Int32 typeId)
    : typeId_(typeId), uid_(nextUid.fetch_add(1)), children_(std::make_unique<NodeList>(this)),
      tracks_(std::make_unique<NodeList>(this)) {
    LiveNodes& live = liveNodes();
    std::lock_guard lock(live.mutex);
    live.byUid.emplace(uid_, this);
}

Node::~Node() {
    // Children and tracks first, while this node still answers for their owner.
    children_.reset();
    tracks_.reset();
    // take() unlinks this node and hands back an owning pointer; release() drops that ownership,
    // since the node is already being destroyed and would otherwise be deleted twice.
    if (list_)
        list_->take(this).release();
    // Locked only now: destroying the children and tracks above runs this same destructor for
    // them, and the mutex is not recursive.
    LiveNodes& live = liveNodes();
    std::lock_guard lock(live.mutex);
    live.byUid.erase(uid_);
}

Document* Node::document() const {
    const Node* node = this;
    while (node && node->list_) {
        if (Document* doc = node->list_->ownerDocument())
            return doc;
        node = node->list_->ownerNode();
    }
    return nullptr;
}

Node* Node::owner() const {
    return list_ ? list_->ownerNode() : nullptr;
}

bool Node::setParameter(const DescID& id, const Value& value, Int32 /*flags*/) {
    if (id.depth < 1)
        return false;
    data_.set(id.firstLevelId(), value);
    return true;
}

bool Node::sendMessage(Int32 type, void* /*data*/) {
    messageLog_.push_back(type);
    return true;
}

std::unique_ptr<Node> Node::removeFromList() {
    if (!list_)
        return nullptr;
    return list_->take(this);
}

Track* Node::firstTrack() const {
    return static_cast<Track*>(tracks_->first());
}

Track* Node::findTrack(const DescID& id) const {
    for (Node* n = tracks_->first(); n; n = n->next()) {
        auto* track = static_cast<Track*>(n);
        if (track->descId().firstLevelId() == id.firstLevelId())
            return track;
    }
    return nullptr;
}

Track* Node::addTrack(const DescID& id) {
    return static_cast<Track*>(tracks_->append(std::make_unique<Track>(id)));
}

NodeList::~NodeList() {
    // Each take() advances first_ and clears the child's list_, so the child's destructor does not
    // reach back into this list.
    while (first_) {
        std::unique_ptr<Node> node = take(first_);
        node.reset();
    }
}

Node* NodeList::append(std::unique_ptr<Node> node) {
    if (!node)
        return nullptr;
    // A node still in a list is unlinked first, and release() keeps the temporary pointer from
    // deleting it. Appending a node to its own list therefore moves it to the end.
    if (node->list_)
        node->list_->take(node.get()).release();
    Node* n = node.release();
    n->list_ = this;
    n->prev_ = last_;
    n->next_ = nullptr;
    if (last_)
        last_->next_ = n;
    else
        first_ = n;
    last_ = n;
    return n;
}

std::unique_ptr<Node> NodeList::take(Node* node) {
    if (!node || node->list_ != this)
        return nullptr;
    if (node->prev_)
        node->prev_->next_ = node->next_;
    else
        first_ = node->next_;
    if (node->next_)
        node->next_->prev_ = node->prev_;
    else
        last_ = node->prev_;
    node->list_ = nullptr;
    node->prev_ = node->next_ = nullptr;
    return std::unique_ptr<Node>(node);
}

std::string Track::informationText(const Document* /*document*/) const {
    const DescLevel& level = descId_.levels[0];
    std::string owner = "";
    // An unnamed owner is shown by its uid: "Track of parameter 1002 of object 7". A track in no
    // list has no owner and ends after the parameter number.
    if (Node* node = this->owner())
        owner = node->name().empty() ? "object " + std::to_string(node->uid()) : node->name();
    return "Track of parameter " + std::to_string(level.id) + (owner.empty() ? "" : " of " + owner);
}

void freeObject(Node* node) {
    if (!node)
        return;
    std::unique_ptr<Node> owned = node->removeFromList();
    if (!owned)
        owned.reset(node); // in no list: the caller handed over ownership
}

Node* resolveLink(Link link, const Document* document, Int32 typeFilter) {
    if (link.uid == 0)
        return nullptr;
    Node* node = nullptr;
    {
        LiveNodes& live = liveNodes();
        std::lock_guard lock(live.mutex);
        auto it = live.byUid.find(link.uid);
        if (it == live.byUid.end())
            return nullptr;
        node = it->second;
    }
    // A node outside any document has a null document(), so it resolves only when the caller
    // passes no document.
    if (document && node->document() != document)
        return nullptr;
    if (typeFilter != 0 && node->typeId() != typeFilter)
        return nullptr;
    return node;
}

} // namespace host
