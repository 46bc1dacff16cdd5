# Run by the recipe tests after a generated recipe, in the same background session of the
# modelling application: prints one line "SCENE_PROBE:" and a JSON list of the scene's mesh
# objects, each with its name, vertex count and world-space bounds.
import json

import bpy

objects = []
for item in bpy.context.scene.objects:
    if item.type != "MESH":
        continue
    points = [item.matrix_world @ vertex.co for vertex in item.data.vertices]
    objects.append({
        "name": item.name,
        "vertexCount": len(points),
        "minimum": [min(point[axis] for point in points) for axis in range(3)],
        "maximum": [max(point[axis] for point in points) for axis in range(3)],
    })
print("SCENE_PROBE:" + json.dumps(objects, sort_keys=True))
