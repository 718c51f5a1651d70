// Renaming and deleting the marked objects.
#pragma once

void RenameObjekte();
void DeleteObjekte();
