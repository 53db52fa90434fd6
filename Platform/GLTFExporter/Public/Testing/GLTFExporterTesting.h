// Test seam of the glTF exporter: make it fail, warn, or claim success while writing nothing or an
// empty file, and take its proxy materials away as if the plug-in were disabled.
#pragma once

#include "CoreMinimal.h"

namespace UE::GLTFExporter::Testing
{
	enum class EWrite : uint8
	{
		/** The file as the exporter makes it. */
		Normal,
		/** Success reported, no file written. */
		Nothing,
		/** Success reported, an empty file written. */
		EmptyFile,
	};

	struct FBehaviour
	{
		/** Reported as the export's errors: the export then fails and writes nothing. */
		TArray<FString> Errors;
		/** Reported besides a normal export. */
		TArray<FString> Warnings;
		EWrite Write = EWrite::Normal;
		/** Off: no proxy material can be made (the plug-in is not enabled). */
		bool bProxyMaterials = true;
	};

	GLTFEXPORTER_API void SetBehaviour(const FBehaviour& Behaviour);
	/** Back to a plain exporter. */
	GLTFEXPORTER_API void ResetBehaviour();
	/** How many exports ran since the process started. */
	GLTFEXPORTER_API int32 GetExportCount();
}
