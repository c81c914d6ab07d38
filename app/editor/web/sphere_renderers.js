// Drawing the view from inside the sky sphere: a camera's rays looked up in the equirectangular preview,
// each at the nearest preview pixel, so what the view shows is the preview's own pixels: a seam at
// u = 0/1 or a pinch at a pole shows as it is. WebGL where the browser has it, a 2D canvas otherwise;
// both compute the same rays.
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

  class CanvasRenderer {
    constructor(canvas) {
      this.canvas = canvas;
      this.context = canvas.getContext('2d');
      this.name = '2d';
    }

    setSky(sky) {
      this.sky = sky.pixels;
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
          const rgb = skyPixel(
            this.sky,
            forward[0] + sx * right[0] + sy * up[0],
            forward[1] + sx * right[1] + sy * up[1],
            forward[2] + sx * right[2] + sy * up[2],
            marks,
          );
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

  const FRAGMENT_SHADER = `
    precision highp float;
    uniform sampler2D sky;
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
      this.program = this.link(VERTEX_SHADER, FRAGMENT_SHADER);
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
      this.uniforms = {};
      for (const name of ['sky', 'skySize', 'forward', 'right', 'up', 'halfExtent', 'marks']) {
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

    draw(camera, marks) {
      const gl = this.gl;
      const { width, height } = this.canvas;
      if (!this.skySize || width === 0 || height === 0) return;
      const { forward, right, up } = SkyFrame.cameraAxes(camera.azimuth, camera.elevation);
      gl.viewport(0, 0, width, height);
      gl.uniform1i(this.uniforms.sky, 0);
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

  return { create, skyPixel, halfExtents };
})();
