// Eight dense glowing star fields, each under its own noise mask: a document whose previews take
// seconds, for the heavy-scene drag test and the preview timing bench.
export function heavyScene(density) {
  return {
    layers: [0, 1, 2, 3, 4, 5, 6, 7].map((k) => ({
      density,
      scale: 0.3,
      glow: 1.5,
      seed: 3 + k,
      mask: { shader: 'noise', seed: 4 + k, scale: 3.0, octaves: 8 },
    })),
  };
}
