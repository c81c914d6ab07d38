/*
 * Forwards the shader's render calls to free functions, handing the same snapshot_ to the begin
 * and the end; a null node returns -100 before snapshot_ is used.
 */
#include "nightdust_shader.h"
#include "render/sample_evaluation.h"

namespace nightdust {

Int32 StarShader::beginRender(BaseShader* node, const RenderInitRecord& record) {
    if (!node)
        return -100;
    return nightdust::beginRender(snapshot_, *node, record);
}

void StarShader::endRender(BaseShader*) {
    nightdust::endRender(snapshot_);
}

Int32 StarShader::renderInfo(BaseShader*) {
    return nightdust::renderInfo();
}

} // namespace nightdust
