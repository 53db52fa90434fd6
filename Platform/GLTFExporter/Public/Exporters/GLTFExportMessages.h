// FGLTFExportMessages: what the glTF exporter had to say about one export.
#pragma once

#include "CoreMinimal.h"

struct GLTFEXPORTER_API FGLTFExportMessages
{
	TArray<FString> Suggestions;
	TArray<FString> Warnings;
	/** Any error means the file was not written. */
	TArray<FString> Errors;
};
