// Drawing the view from inside the sky sphere: a camera's rays looked up in the equirectangular preview,
// each at the nearest preview pixel, so what the view shows is the preview's own pixels: a seam at
// u = 0/1 or a pinch at a pole shows as it is. WebGL where the browser has it, a 2D canvas otherwise;
// both compute the same rays. In engine mode they sample an export-sized texture instead, as an engine's
// sky shader does: bilinear, wrapping in u and clamped in v; WebGL with mipmaps (trilinear, the level
// from each pixel's footprint), the 2D canvas at the full size only.
'use strict';

const SphereRenderers = (() => {
  // The camera's rays: pixel centre (x + 0.5, y + 0.5) of a W × H view looks along
  // forward + sx · right + sy · up, with sx, sy from -1 to 1 scaled by the half field of view.
  function halfExtents(fieldOfView, width, height) {
    const halfHeight = Math.tan((fieldOfView * Math.PI) / 360);
    return [halfHeight * (width / height), halfHeight];
  }

  // Marked texels (the first and last column, where u wraps, and the first and last row, the poles) are
  // tinted half magenta.
  const MARK = [255, 0, 255];

  function isMarked(ix, iy, width, height) {
    return ix === 0 || ix === width - 1 || iy === 0 || iy === height - 1;
  }

  // The nearest pixel of `sky` (ImageData-like) to the texture point a direction looks at, as [r, g, b].
  function skyPixel(sky, x, y, z, marks) {
    const { u, v } = SkyFrame.texturePointOf(x, y, z);
    const ix = Math.min(sky.width - 1, Math.floor(u * sky.width));
    const iy = Math.min(sky.height - 1, Math.floor(v * sky.height));
    const at = 4 * (iy * sky.width + ix);
    const rgb = [sky.data[at], sky.data[at + 1], sky.data[at + 2]];
    if (marks && isMarked(ix, iy, sky.width, sky.height)) return rgb.map((c, i) => (c + MARK[i]) / 2);
    return rgb;
  }

  // The bilinear sample of `sky` at texture point (u, v), wrapping in u, clamped in v, as [r, g, b].
  function bilinearPixel(sky, u, v) {
    const { width, height, data } = sky;
    const x = u * width - 0.5;
    const y = Math.max(0, Math.min(height - 1, v * height - 0.5));
    const x0 = Math.floor(x);
    const y0 = Math.min(height - 2, Math.floor(y));
    const fx = x - x0;
    const fy = Math.max(0, Math.min(1, y - y0));
    const column = (ix) => ((ix % width) + width) % width;
    const at = (ix, iy) => 4 * (Math.max(0, iy) * width + column(ix));
    const corners = [at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)];
    const weights = [(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy];
    return [0, 1, 2].map((c) => corners.reduce((sum, k, i) => sum + weights[i] * data[k + c], 0));
  }

  class CanvasRenderer {
    constructor(canvas) {
      this.canvas = canvas;
      this.context = canvas.getContext('2d');
      this.name = '2d';
    }

    setSky(sky) {
      this.sky = sky.pixels;
    }

    // pixels: the engine's texture (ImageData), or null for the preview's own pixels.
    setEngineSky(pixels) {
      this.engine = pixels;
    }

    draw(camera, marks) {
      const { width, height } = this.canvas;
      if (!this.sky || width === 0 || height === 0) return;
      const out = this.context.createImageData(width, height);
      const { forward, right, up } = SkyFrame.cameraAxes(camera.azimuth, camera.elevation);
      const [hx, hy] = halfExtents(camera.fieldOfView, width, height);
      for (let y = 0; y < height; ++y) {
        const sy = (1 - (2 * (y + 0.5)) / height) * hy;
        for (let x = 0; x < width; ++x) {
          const sx = ((2 * (x + 0.5)) / width - 1) * hx;
          const d = [0, 1, 2].map((i) => forward[i] + sx * right[i] + sy * up[i]);
          let rgb;
          if (this.engine) {
            const { u, v } = SkyFrame.texturePointOf(...d);
            rgb = bilinearPixel(this.engine, u, v);
          } else rgb = skyPixel(this.sky, ...d, marks);
          const at = 4 * (y * width + x);
          out.data[at] = rgb[0];
          out.data[at + 1] = rgb[1];
          out.data[at + 2] = rgb[2];
          out.data[at + 3] = 255;
        }
      }
      this.context.putImageData(out, 0, 0);
    }
  }

  const VERTEX_SHADER = `
    attribute vec2 corner;
    varying vec2 screen;
    void main() {
      screen = corner;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;

  // SEAM_FIX (with the standard-derivatives extension): u jumps from 1 to 0 where it wraps, and the
  // level taken from that jump would draw a line of the smallest mip there; u is then taken from
  // [-0.5, 0.5), which jumps elsewhere, wherever that changes less between neighbouring pixels.
  const FRAGMENT_SHADER = `
    precision highp float;
    uniform sampler2D sky;
    uniform sampler2D engineSky;
    uniform bool engine;
    uniform vec2 skySize;
    uniform vec3 forward;
    uniform vec3 right;
    uniform vec3 up;
    uniform vec2 halfExtent;
    uniform bool marks;
    varying vec2 screen;
    const float PI = 3.141592653589793;
    void main() {
      vec3 d = forward + screen.x * halfExtent.x * right + screen.y * halfExtent.y * up;
      float u = 0.5 - atan(d.x, d.z) / (2.0 * PI);
      u -= floor(u);
      float v = acos(clamp(d.y / length(d), -1.0, 1.0)) / PI;
      if (engine) {
        vec2 uv = vec2(u, v);
    #ifdef SEAM_FIX
        float across = fract(u + 0.5) - 0.5;
        if (fwidth(across) < fwidth(u)) uv.x = across;
    #endif
        gl_FragColor = vec4(texture2D(engineSky, uv).rgb, 1.0);
        return;
      }
      vec2 texel = min(floor(vec2(u, v) * skySize), skySize - 1.0);
      vec3 colour = texture2D(sky, (texel + 0.5) / skySize).rgb;
      bool marked = texel.x == 0.0 || texel.x == skySize.x - 1.0 || texel.y == 0.0 || texel.y == skySize.y - 1.0;
      if (marks && marked) colour = mix(colour, vec3(1.0, 0.0, 1.0), 0.5);
      gl_FragColor = vec4(colour, 1.0);
    }`;

  class WebGlRenderer {
    // Throws when the browser has no WebGL or cannot build the program.
    constructor(canvas) {
      const gl = canvas.getContext('webgl', { preserveDrawingBuffer: true, antialias: false });
      if (!gl) throw new Error('no WebGL');
      this.canvas = canvas;
      this.gl = gl;
      this.name = 'webgl';
      const derivatives = gl.getExtension('OES_standard_derivatives');
      const header = derivatives ? '#extension GL_OES_standard_derivatives : enable\n#define SEAM_FIX\n' : '';
      this.program = this.link(VERTEX_SHADER, header + FRAGMENT_SHADER);
      gl.useProgram(this.program);
      const corners = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, corners);
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      const corner = gl.getAttribLocation(this.program, 'corner');
      gl.enableVertexAttribArray(corner);
      gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
      this.texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, this.texture);
      // Nearest, no mipmaps: the preview's pixels as they are, at any size.
      for (const [name, value] of [
        [gl.TEXTURE_MIN_FILTER, gl.NEAREST],
        [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
        [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
        [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
      ]) {
        gl.texParameteri(gl.TEXTURE_2D, name, value);
      }
      this.engineTexture = gl.createTexture();
      this.uniforms = {};
      for (const name of ['sky', 'engineSky', 'engine', 'skySize', 'forward', 'right', 'up', 'halfExtent', 'marks']) {
        this.uniforms[name] = gl.getUniformLocation(this.program, name);
      }
    }

    link(vertexText, fragmentText) {
      const gl = this.gl;
      const compile = (type, text) => {
        const shader = gl.createShader(type);
        gl.shaderSource(shader, text);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
        return shader;
      };
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexText));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentText));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      return program;
    }

    setSky(sky) {
      const gl = this.gl;
      gl.bindTexture(gl.TEXTURE_2D, this.texture);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, sky.pixels);
      this.skySize = [sky.pixels.width, sky.pixels.height];
    }

    // pixels: the engine's texture (ImageData), or null for the preview's own pixels. Trilinear, u
    // repeating, v clamped; WebGL 1 mipmaps only power-of-two sizes (every export size offered is one),
    // so another size is bilinear from its full size alone.
    setEngineSky(pixels) {
      const gl = this.gl;
      this.engine = Boolean(pixels);
      if (!pixels) return;
      const powerOfTwo = (n) => (n & (n - 1)) === 0;
      const mipmaps = powerOfTwo(pixels.width) && powerOfTwo(pixels.height);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, this.engineTexture);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      if (mipmaps) gl.generateMipmap(gl.TEXTURE_2D);
      for (const [name, value] of [
        [gl.TEXTURE_MIN_FILTER, mipmaps ? gl.LINEAR_MIPMAP_LINEAR : gl.LINEAR],
        [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
        [gl.TEXTURE_WRAP_S, mipmaps ? gl.REPEAT : gl.CLAMP_TO_EDGE],
        [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
      ]) {
        gl.texParameteri(gl.TEXTURE_2D, name, value);
      }
      gl.activeTexture(gl.TEXTURE0);
      this.engineMipmaps = mipmaps;
    }

    draw(camera, marks) {
      const gl = this.gl;
      const { width, height } = this.canvas;
      if (!this.skySize || width === 0 || height === 0) return;
      const { forward, right, up } = SkyFrame.cameraAxes(camera.azimuth, camera.elevation);
      gl.viewport(0, 0, width, height);
      gl.uniform1i(this.uniforms.sky, 0);
      gl.uniform1i(this.uniforms.engineSky, 1);
      gl.uniform1i(this.uniforms.engine, this.engine ? 1 : 0);
      gl.uniform2fv(this.uniforms.skySize, this.skySize);
      gl.uniform3fv(this.uniforms.forward, forward);
      gl.uniform3fv(this.uniforms.right, right);
      gl.uniform3fv(this.uniforms.up, up);
      gl.uniform2fv(this.uniforms.halfExtent, halfExtents(camera.fieldOfView, width, height));
      gl.uniform1i(this.uniforms.marks, marks ? 1 : 0);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
  }

  // WebGL when the browser has it, else the 2D canvas: on a fresh canvas in the same place, since a
  // canvas keeps the first kind of context it gave. The renderer's `canvas` is the one drawn on.
  function create(canvas, { webgl = true } = {}) {
    if (webgl) {
      try {
        return new WebGlRenderer(canvas);
      } catch (_) {
        // Drawn in 2D below.
      }
    }
    const plain = canvas.cloneNode(false);
    canvas.replaceWith(plain);
    return new CanvasRenderer(plain);
  }

  return { create, skyPixel, halfExtents, bilinearPixel };
})();
