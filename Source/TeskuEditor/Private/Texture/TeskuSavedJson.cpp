/*
 * Reads and writes small JSON files in the project's Saved/Tesku folder and builds string values
 * for JSON objects. Reader and writer both take their path from SavedFilePath, so one file name
 * means the same file to both. Nothing is cached: each read parses the file again, and a change
 * lasts only once the whole object is written back.
 */
#include "Texture/TeskuSavedJson.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Storage/TeskuFiles.h"
#include "TeskuLog.h"

FString TeskuTexture::SavedFilePath(const FString& FileName)
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), FileName));
}

TSharedPtr<FJsonObject> TeskuTexture::ReadSavedJson(const FString& FileName)
{
	FString Text;
	if (FFileHelper::LoadFileToString(Text, *SavedFilePath(FileName)))
	{
		TSharedPtr<FJsonObject> Object;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object) && Object.IsValid()) { return Object; }
	}
	return MakeShared<FJsonObject>();
}

bool TeskuTexture::WriteSavedJson(const FString& FileName, const TSharedPtr<FJsonObject>& Object)
{
	// A null object is a caller's mistake and stops here, before the file is touched.
	check(Object.IsValid());
	const FString Path = SavedFilePath(FileName);
	FString Text;
	FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR>::Create(&Text));
	FString Error;
	// The folder and its missing parents are made first. Either failure fills Error and falls
	// through to the one warning below.
	if (!IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true))
	{
		Error = FString::Printf(TEXT("Cannot make the folder %s"), *FPaths::GetPath(Path));
	}
	else if (FTeskuFiles::WriteStringAtomically(Path, Text, FTeskuFiles::EAccess::Shared, &Error))
	{
		return true;
	}
	UE_LOG(LogTesku, Warning, TEXT("Could not write %s: %s"), *Path, *Error);
	return false;
}

TSharedPtr<FJsonValue> TeskuTexture::JsonStringOrNull(const FString& Text)
{
	if (Text.IsEmpty()) { return MakeShared<FJsonValueNull>(); }
	return MakeShared<FJsonValueString>(Text);
}

TArray<TSharedPtr<FJsonValue>> TeskuTexture::JsonStringArray(const TArray<FString>& Texts)
{
	TArray<TSharedPtr<FJsonValue>> Values;
	Values.Reserve(Texts.Num());
	for (const FString& Text : Texts) { Values.Add(MakeShared<FJsonValueString>(Text)); }
	return Values;
}
