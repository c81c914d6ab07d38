/*
 * Checks that render calls travel correctly through shaders that link one another, in a cycle and
 * in a long chain. Chained passes initRender, sample and freeRender on to its linked shader, so
 * one call on the first shader reaches the others. It has no cycle check of its own and relies on
 * the BaseShader calls to stop the recursion.
 */
#include <host/nodes/document.h>
#include <host/plugins/shader.h>

#include <gtest/gtest.h>

using namespace host;

namespace {

// A shader that starts, samples and ends the shader its parameter 1 links, adding 0.25 to its colour.
struct Chained final : ShaderData {
    int starts = 0;
    int ends = 0;
    BaseShader* linked(BaseShader* node) {
        // Null means no link or one that does not resolve, which ends the chain. The cast is
        // unchecked, so parameter 1 must link a BaseShader.
        return static_cast<BaseShader*>(node->data().getLink(1, node->document()));
    }
    Int32 beginRender(BaseShader* node, const RenderInitRecord& record) override {
        ++starts;
        // The call goes to the node's initRender, not straight to its beginRender, so that
        // BaseShader can notice a nested return.
        if (BaseShader* next = linked(node))
            next->initRender(record);
        return 0;
    }
    void endRender(BaseShader* node) override {
        ++ends;
        if (BaseShader* next = linked(node))
            next->freeRender();
    }
    Color evaluateSample(BaseShader* node, SampleRecord& sample) override {
        Color c{0.25, 0.25, 0.25};
        if (BaseShader* next = linked(node)) {
            const Color n = next->sample(sample);
            c = Color{c.r + n.r, c.g + n.g, c.b + n.b};
        }
        return c;
    }
};

BaseShader* addChained(Node* parent) {
    // The parent's child list takes ownership, and the caller gets a plain pointer to use while
    // the tree lives.
    return static_cast<BaseShader*>(
        parent->children().append(std::make_unique<BaseShader>(42, std::make_unique<Chained>())));
}

} // namespace

TEST(ShaderNesting, ShadersThatLinkEachOtherDoNotRecurseWithoutEnd) {
    Document doc;
    Node* material = doc.addMaterial();
    BaseShader* a = addChained(material);
    BaseShader* b = addChained(a);
    a->data().setLink(1, b);
    b->data().setLink(1, a); // a cycle: a → b → a

    RenderInitRecord record;
    record.document = &doc;
    EXPECT_EQ(a->initRender(record), 0);
    SampleRecord sample;
    // a adds its own 0.25, then b's; b's nested call back into a answers black.
    EXPECT_EQ(a->sample(sample), (Color{0.5, 0.5, 0.5}));
    a->freeRender();
    auto* da = static_cast<Chained*>(a->shaderData());
    auto* db = static_cast<Chained*>(b->shaderData());
    // Counts of one show that the way back from b to a neither started nor ended a again.
    EXPECT_EQ(da->starts, 1);
    EXPECT_EQ(db->starts, 1);
    EXPECT_EQ(da->ends, 1);
    EXPECT_EQ(db->ends, 1);
}

TEST(ShaderNesting, ADeepChainWithoutCycleIsSampledWhole) {
    Document doc;
    Node* parent = doc.addMaterial();
    std::vector<BaseShader*> chain;
    for (int i = 0; i < 1000; ++i) {
        chain.push_back(addChained(parent));
        parent = chain.back();
    }
    // The last shader gets no link, so the recursion ends there.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->data().setLink(1, chain[i + 1]);
    RenderInitRecord record;
    record.document = &doc;
    chain[0]->initRender(record);
    SampleRecord sample;
    // 1000 shaders times 0.25 is 250, and every partial sum is exact in binary, so plain equality
    // holds.
    EXPECT_EQ(chain[0]->sample(sample).r, 250.0);
    chain[0]->freeRender();
    EXPECT_EQ(static_cast<Chained*>(chain.back()->shaderData())->ends, 1);
}
