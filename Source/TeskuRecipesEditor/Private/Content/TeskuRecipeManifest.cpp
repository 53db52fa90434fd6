/*
 * Loads the manifest as a JSON object and reads small values out of it without throwing or
 * warning: a missing or misshapen value comes back as false or null, and the caller keeps its
 * default. ReadPair rests on ReadNumbers, which checks the element count before it touches the
 * output.
 */
#include "Content/TeskuRecipeManifest.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace TeskuRecipeContent
{
	TSharedPtr<FJsonObject> ReadManifest(const FString& SourceDir)
	{
		const FString File = FPaths::ConvertRelativePathToFull(SourceDir) / TEXT("manifest.json");
		const int64 Size = IFileManager::Get().FileSize(*File);
		// FileSize is negative for a missing file. The limit itself is allowed: 16777216 bytes are
		// read, one more is refused.
		if (Size < 0 || Size > MaxManifestBytes) { return nullptr; }
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, *File)) { return nullptr; }
		TSharedPtr<FJsonObject> Manifest;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Manifest) || !Manifest.IsValid()) { return nullptr; }
		return Manifest;
	}

	bool ReadNumbers(const FJsonObject& Object, const TCHAR* Key, int32 MinCount, TArray<double>& OutNumbers)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (!Object.TryGetArrayField(Key, Array) || Array->Num() < MinCount) { return false; }
		OutNumbers.Reset();
		// An element without a value still adds 0.0, so the numbers after it keep their index.
		for (const TSharedPtr<FJsonValue>& Element : *Array) { OutNumbers.Add(Element.IsValid() ? Element->AsNumber() : 0.0); }
		return true;
	}

	bool ReadPair(const FJsonObject& Object, const TCHAR* Key, FVector2D& Out)
	{
		TArray<double> Numbers;
		if (!ReadNumbers(Object, Key, 2, Numbers)) { return false; }
		// Extra elements are ignored: [11, 38, 99] gives (11, 38).
		Out = FVector2D(Numbers[0], Numbers[1]);
		return true;
	}

	TSharedPtr<FJsonObject> FindObjectMember(const FJsonObject& Object, const FString& Key)
	{
		if (Key.IsEmpty()) { return nullptr; }
		// Member names are keyed without regard to case.
		const TSharedPtr<FJsonValue>* Value = Object.Values.Find(Key);
		const TSharedPtr<FJsonObject>* Member = nullptr;
		if (!Value || !Value->IsValid() || !(*Value)->TryGetObject(Member) || !Member->IsValid()) { return nullptr; }
		return *Member;
	}

	bool HasListItems(const FJsonObject& Object, const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		return Object.TryGetArrayField(Key, Array) && !Array->IsEmpty();
	}
}
