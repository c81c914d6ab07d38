#include "nightdust_shader.h"

#include <new>

namespace nightdust {

// A shader destroyed between render start and render end still owns its layers' noise generators:
// release them. Its masks are left alone; they may be gone already.
StarShader::~StarShader() {
    for (LayerRecord& record : snapshot_.layers)
        if (record.noise)
            host::Noise::destroy(record.noise);
}

host::ShaderData* StarShader::allocate() {
    return new (std::nothrow) StarShader();
}

} // namespace nightdust
