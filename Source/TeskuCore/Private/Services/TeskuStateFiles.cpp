/*
 * Loads and saves JSON objects as whole files: every read failure comes back as null, while a save
 * returns the outcome of the atomic write.
 */
#include "TeskuStateFiles.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Storage/TeskuFiles.h"

namespace UE::Tesku::Services
{
	TSharedPtr<FJsonObject> ReadJsonObject(const FString& Path)
	{
		FString Text;
		TSharedPtr<FJsonObject> Object;
		// The parse runs only after a successful load, so a missing file and malformed text end
		// alike.
		if (!FFileHelper::LoadFileToString(Text, *Path) || !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object))
		{
			return nullptr;
		}
		return Object;
	}

	bool WriteJsonObject(const FString& Path, const TSharedRef<FJsonObject>& Object, FString* OutError)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<>::Create(&Text));
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		return FTeskuFiles::WriteStringAtomically(Path, Text, FTeskuFiles::EAccess::Shared, OutError);
	}
}
