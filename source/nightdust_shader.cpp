#include "nightdust_shader.h"

#include <new>

namespace nightdust {

host::ShaderData* StarShader::allocate() {
    return new (std::nothrow) StarShader();
}

} // namespace nightdust
