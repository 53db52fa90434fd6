// The retexture run's upload of its target (a prepared agent-built asset as one mesh with one
// atlas, or one mesh), and the fingerprint that tells a later run whether the asset changed.
// Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Export/TeskuGlbExport.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "Texture/TeskuAssembly.h"
#include "Texture/TeskuMeshTarget.h"

namespace TeskuTexture
{
	/** The GLB a retexture run uploads; the unwrap of a mesh without UVs is allowed exactly when bAutoUv is set. */
	TESKUEDITOR_API TValueOrError<FTeskuGlbExport, FTeskuError> ExportRetextureGlb(const TOptional<FTeskuAssembly>& Assembly, const FTeskuMeshTarget& Target,
		bool bAutoUv, const FString& ObjectName);
	/** Digest over each part's material fingerprint and its place relative to the root: moving the whole asset keeps it. */
	TESKUEDITOR_API FString AssemblyFingerprint(const FTeskuAssembly& Assembly);
	/** True when a kept assembly fingerprint is the assembly's now, made from its parts' current or earlier fingerprints; empty never is. */
	TESKUEDITOR_API bool MatchesKeptAssemblyFingerprint(const FString& Kept, const FTeskuAssembly& Assembly);
	/** Lower-case hex MD5 of the text, one byte per UTF-16 unit ("?" for each unit above 127). */
	TESKUEDITOR_API FString Md5Hex(const FString& Text);
}
