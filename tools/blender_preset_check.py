"""Checks the `blender` preset in Blender itself: renders the labelled pattern's panorama as a world and
looks from the origin along Blender's +Y (the Front view's direction), +X, -X, -Y and +Z, where the
docs say the pattern's red, green, yellow and white stars and its blue zenith are. Too slow for CI
(Blender and Cycles on the CPU), so it is run by hand:

    build/nightdust render docs/sky_frame.json --preset blender --width 1024 --height 512 -o /tmp/sky.exr
    blender --background --factory-startup --python tools/blender_preset_check.py -- /tmp/sky.exr

It prints one line per view and exits with status 1 when a view sees the wrong colour. Debian's
`blender` package has what it needs.
"""

import math
import os
import sys
import tempfile

import bpy

# Euler rotations (XYZ) of a camera, which looks along its local -Z with +Y up: rotated a quarter turn
# about X it looks along +Y with +Z up; turned about Z from there it looks around the horizon.
VIEWS = [
    ("forward (+Y)", (math.pi / 2, 0.0, 0.0), "red"),
    ("right (+X)", (math.pi / 2, 0.0, -math.pi / 2), "green"),
    ("left (-X)", (math.pi / 2, 0.0, math.pi / 2), "yellow"),
    ("behind (-Y)", (math.pi / 2, 0.0, math.pi), "white"),
    ("up (+Z)", (math.pi, 0.0, 0.0), "blue"),
]


def colour_name(r, g, b):
    top = max(r, g, b)
    if top < 0.2:
        return "dark"
    has_r, has_g, has_b = r > 0.5 * top, g > 0.5 * top, b > 0.5 * top
    if has_r and has_g and has_b:
        return "white"
    if has_r and has_g:
        return "yellow"
    if has_r:
        return "magenta" if has_b else "red"
    return "green" if has_g else "blue"


def main():
    sky = os.path.abspath(sys.argv[sys.argv.index("--") + 1])
    scene = bpy.context.scene
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)

    world = bpy.data.worlds.new("Nightdust sky")
    scene.world = world
    world.use_nodes = True
    nodes = world.node_tree.nodes
    nodes.clear()
    environment = nodes.new("ShaderNodeTexEnvironment")
    environment.image = bpy.data.images.load(sky)
    environment.projection = "EQUIRECTANGULAR"
    background = nodes.new("ShaderNodeBackground")
    output = nodes.new("ShaderNodeOutputWorld")
    world.node_tree.links.new(environment.outputs["Color"], background.inputs["Color"])
    world.node_tree.links.new(background.outputs["Background"], output.inputs["Surface"])

    camera_data = bpy.data.cameras.new("View")
    camera_data.angle = math.radians(20.0)
    camera = bpy.data.objects.new("View", camera_data)
    scene.collection.objects.link(camera)
    scene.camera = camera

    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 4
    scene.render.resolution_x = 32
    scene.render.resolution_y = 32
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "OPEN_EXR"
    scene.view_settings.view_transform = "Standard"

    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, rotation, expected in VIEWS:
            camera.rotation_euler = rotation
            scene.render.filepath = os.path.join(folder, "view.exr")
            bpy.ops.render.render(write_still=True)
            image = bpy.data.images.load(scene.render.filepath, check_existing=False)
            width, height = image.size
            at = ((height // 2) * width + width // 2) * 4
            r, g, b = image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]
            bpy.data.images.remove(image)
            seen = colour_name(r, g, b)
            ok = seen == expected
            failures += 0 if ok else 1
            print(f"{'ok' if ok else 'WRONG'}: looking {name}: {seen} (expected {expected})")
    sys.exit(1 if failures else 0)


main()
