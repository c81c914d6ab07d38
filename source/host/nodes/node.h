#pragma once

#include "host/core/desc_id.h"
#include "host/core/host_api.h"
#include "host/core/types.h"
#include "host/nodes/settings_container.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

class Document;
class NodeList;
class Track;

// Host type ids of the objects this layer knows.
namespace nodetype {
inline constexpr Int32 MATERIAL = 5703;
inline constexpr Int32 TRACK = 5350;
inline constexpr Int32 RENDER_SETTINGS = 110304;
} // namespace nodetype

// Host message types.
namespace msg {
inline constexpr Int32 UPDATE = 7;               // the node's parameters changed
inline constexpr Int32 DESCRIPTION_COMMAND = 18; // a button of the node's description was pressed
// Ours, outside the host's numbers: a block of samples (SampleBlockRecord), sent by the standalone
// host's renderer straight to the plug-in during a render, from every render thread.
inline constexpr Int32 EVALUATE_SAMPLES = 1'100'001;
// The same for samples with volume data (SampleBlockRecord::volumes set): a mask on the sky sphere.
inline constexpr Int32 EVALUATE_SKY_SAMPLES = 1'100'002;
// Ours: the standalone host asks a shader whether its settings can be rendered (SettingsProblem).
inline constexpr Int32 CHECK_SETTINGS = 1'100'003;
// Ours: after render start, the host asks a shader for the stars it draws, to draw them as points
// (StarListRecord).
inline constexpr Int32 LIST_STARS = 1'100'004;
} // namespace msg

// The data of message CHECK_SETTINGS: a shader that finds a setting it cannot render names the first
// such, by its layer and its document key within the layer; layer -1 when there is none.
struct SettingsProblem {
    Int32 layer = -1;
    std::string key;
    std::string message;
};

// The data of message DESCRIPTION_COMMAND: begins with the pressed button's description id.
struct DescriptionCommand {
    DescID id;
};

// A host object: material, shader, render settings, animation track. Every node has a process-wide
// unique id that links refer to, a settings container, and lists of child nodes and animation tracks
// that it owns. A node lies in at most one list; the list's owner (a node or a document) owns it.
class HOST_API Node {
public:
    explicit Node(Int32 typeId);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Int32 typeId() const { return typeId_; }
    UInt64 uid() const { return uid_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    SettingsContainer& data() { return data_; }
    const SettingsContainer& data() const { return data_; }

    // The document that holds this node (through its chain of owners), or null.
    Document* document() const;
    // The node whose child list holds this node, or null (top level of a document, or in no list).
    Node* owner() const;

    // Sets one parameter by description id (its first level); flags are the host's set flags.
    bool setParameter(const DescID& id, const Value& value, Int32 flags);

    // Sends a message to the node. Every message type received is recorded in messageLog().
    virtual bool sendMessage(Int32 type, void* data = nullptr);
    const std::vector<Int32>& messageLog() const { return messageLog_; }
    void clearMessageLog() { messageLog_.clear(); }

    // Place in a list.
    Node* next() const { return next_; }
    Node* prev() const { return prev_; }
    NodeList* list() const { return list_; }
    // Takes the node out of its list; the caller owns it from then on.
    std::unique_ptr<Node> removeFromList();

    NodeList& children() { return *children_; }
    const NodeList& children() const { return *children_; }

    // Animation tracks, each tied to one parameter of this node.
    NodeList& tracks() { return *tracks_; }
    Track* firstTrack() const;
    Track* findTrack(const DescID& id) const;
    Track* addTrack(const DescID& id);

private:
    friend class NodeList;

    Int32 typeId_;
    UInt64 uid_;
    std::string name_;
    SettingsContainer data_;
    std::vector<Int32> messageLog_;
    NodeList* list_ = nullptr;
    Node* next_ = nullptr;
    Node* prev_ = nullptr;
    std::unique_ptr<NodeList> children_;
    std::unique_ptr<NodeList> tracks_;
};

// An owning, ordered list of nodes, held by a node or a document.
class HOST_API NodeList {
public:
    explicit NodeList(Node* ownerNode) : ownerNode_(ownerNode) {}
    explicit NodeList(Document* ownerDocument) : ownerDocument_(ownerDocument) {}
    ~NodeList();
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    Node* first() const { return first_; }
    Node* last() const { return last_; }
    bool empty() const { return first_ == nullptr; }

    // Inserts the node at the end; the list owns it. Returns the node.
    Node* append(std::unique_ptr<Node> node);
    // Takes a node of this list out; the caller owns it.
    std::unique_ptr<Node> take(Node* node);

    Node* ownerNode() const { return ownerNode_; }
    Document* ownerDocument() const { return ownerDocument_; }

private:
    Node* ownerNode_ = nullptr;
    Document* ownerDocument_ = nullptr;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
};

// An animation track of one parameter.
class HOST_API Track : public Node {
public:
    explicit Track(const DescID& id) : Node(nodetype::TRACK), descId_(id) {}

    const DescID& descId() const { return descId_; }
    // The track's information text, as the host's timeline shows it.
    std::string informationText(const Document* document) const;
    // The host's clean-up call before a track is removed.
    void cleanUp() { cleanedUp_ = true; }
    bool cleanedUp() const { return cleanedUp_; }

private:
    DescID descId_;
    bool cleanedUp_ = false;
};

// Takes the object out of whatever list holds it (so links to it resolve to none) and destroys it.
HOST_API void freeObject(Node* node);

// Resolves a link: the live object with the link's id, when it lies in the given document (any live
// object when the document is null) and, with a type filter other than 0, has that type id.
HOST_API Node* resolveLink(Link link, const Document* document, Int32 typeFilter = 0);

} // namespace host
