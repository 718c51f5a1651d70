// The names of a Mesh as the exporters want them: the files hold code page 437, today's formats
// UTF-8. Leans on platform/console for the code page.
#include "export/formats.h"
#include "platform/console.h"

void MeshNamesToUtf8(Mesh& mesh) {
  for (MeshObject& o : mesh.objects) o.name = Cp437ToUtf8(o.name);
  for (MeshMaterial& m : mesh.materials) m.name = Cp437ToUtf8(m.name);
}
