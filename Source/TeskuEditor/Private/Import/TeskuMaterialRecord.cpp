/*
 * Turns the record of a built material instance into condensed JSON and back, keeps that text in
 * one metadata tag of the instance, and derives a specular level from an index of refraction.
 * Writing goes from the record through MaterialRecordToJson to the tag; reading takes the tag's
 * text through MaterialRecordFromJson. Both directions must agree on the keys "parent",
 * "textures", "scalars" and "vectors". Reading is lenient: an entry of the wrong type is dropped
 * and the rest is kept.
 */
#include "TeskuMaterialBuilder.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Policies/CondensedJsonPrintPolicy.h"

const TCHAR* const FTeskuMaterialBuilder::RecordTag = TEXT("TeskuMaterial");

UEditorAssetSubsystem* FTeskuMaterialBuilder::FindAssetSubsystem()
{
	// GEditor is tested first, so the subsystem is not asked for when no editor runs; callers have
	// to test the result for null.
	return GEditor ? UEditorAssetSubsystem::Get() : nullptr;
}

FString FTeskuMaterialBuilder::MaterialRecordToJson(const FTeskuMaterialRecord& Record)
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("parent"), Record.Parent);
	TArray<TSharedPtr<FJsonValue>> Textures;
	for (const FString& Texture : Record.Textures)
	{
		Textures.Add(MakeShared<FJsonValueString>(Texture));
	}
	Object->SetArrayField(TEXT("textures"), Textures);
	const TSharedRef<FJsonObject> Scalars = MakeShared<FJsonObject>();
	for (const TPair<FString, float>& Scalar : Record.Scalars)
	{
		Scalars->SetNumberField(Scalar.Key, Scalar.Value);
	}
	Object->SetObjectField(TEXT("scalars"), Scalars);
	const TSharedRef<FJsonObject> Vectors = MakeShared<FJsonObject>();
	for (const TPair<FString, FLinearColor>& Vector : Record.Vectors)
	{
		// A colour becomes an array of four numbers in the order R, G, B, A, the order
		// MaterialRecordFromJson reads them back in.
		TArray<TSharedPtr<FJsonValue>> Channels;
		for (const float Channel : {Vector.Value.R, Vector.Value.G, Vector.Value.B, Vector.Value.A})
		{
			Channels.Add(MakeShared<FJsonValueNumber>(Channel));
		}
		Vectors->SetArrayField(Vector.Key, Channels);
	}
	Object->SetObjectField(TEXT("vectors"), Vectors);
	FString Text;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
	FJsonSerializer::Serialize(Object, Writer);
	return Text;
}

FTeskuMaterialRecord FTeskuMaterialBuilder::MaterialRecordFromJson(const FString& Text)
{
	FTeskuMaterialRecord Record;
	if (Text.IsEmpty())
	{
		return Record;
	}
	TSharedPtr<FJsonObject> Object;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object) || !Object.IsValid())
	{
		return Record;
	}
	// Set as soon as the text parses as an object, even when every field is absent, so an empty
	// JSON object still counts as a found record.
	Record.bFound = true;
	Object->TryGetStringField(TEXT("parent"), Record.Parent);
	const TArray<TSharedPtr<FJsonValue>>* Textures = nullptr;
	if (Object->TryGetArrayField(TEXT("textures"), Textures))
	{
		for (const TSharedPtr<FJsonValue>& Texture : *Textures)
		{
			FString Name;
			if (Texture.IsValid() && Texture->TryGetString(Name))
			{
				Record.Textures.Add(Name);
			}
		}
	}
	const TSharedPtr<FJsonObject>* Scalars = nullptr;
	if (Object->TryGetObjectField(TEXT("scalars"), Scalars) && Scalars->IsValid())
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Scalar : (*Scalars)->Values)
		{
			double Value = 0.0;
			if (Scalar.Value.IsValid() && Scalar.Value->TryGetNumber(Value))
			{
				Record.Scalars.Add(Scalar.Key, float(Value));
			}
		}
	}
	const TSharedPtr<FJsonObject>* Vectors = nullptr;
	if (Object->TryGetObjectField(TEXT("vectors"), Vectors) && Vectors->IsValid())
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Vector : (*Vectors)->Values)
		{
			const TArray<TSharedPtr<FJsonValue>>* Channels = nullptr;
			// A colour needs exactly four channels; an array of three numbers is skipped, not
			// filled up with a default alpha.
			if (!Vector.Value.IsValid() || !Vector.Value->TryGetArray(Channels) || Channels->Num() != 4)
			{
				continue;
			}
			double Values[4] = {0.0, 0.0, 0.0, 0.0};
			bool bNumbers = true;
			for (int32 Index = 0; Index < 4; ++Index)
			{
				// One channel that is no number drops the whole colour, so a half-read value never
				// enters the record.
				bNumbers &= (*Channels)[Index].IsValid() && (*Channels)[Index]->TryGetNumber(Values[Index]);
			}
			if (bNumbers)
			{
				Record.Vectors.Add(Vector.Key, FLinearColor(float(Values[0]), float(Values[1]), float(Values[2]), float(Values[3])));
			}
		}
	}
	return Record;
}

FTeskuMaterialRecord FTeskuMaterialBuilder::ReadMaterialRecord(UObject* Instance)
{
	UEditorAssetSubsystem* Assets = FindAssetSubsystem();
	if (!Assets || !Instance)
	{
		return FTeskuMaterialRecord();
	}
	// An empty tag text ends in the parser's first test and comes back as a record with bFound
	// false.
	return MaterialRecordFromJson(Assets->GetMetadataTag(Instance, FName(RecordTag)));
}

void FTeskuMaterialBuilder::WriteMaterialRecord(UObject* Instance, const FTeskuMaterialRecord& Record)
{
	UEditorAssetSubsystem* Assets = FindAssetSubsystem();
	if (!Assets || !Instance)
	{
		return;
	}
	Assets->SetMetadataTag(Instance, FName(RecordTag), MaterialRecordToJson(Record));
}

float FTeskuMaterialBuilder::SpecularFromIor(float Ior)
{
	// Written as a negated comparison so that NaN, which fails every comparison, is caught
	// together with zero and negative values.
	if (!(Ior > 0.0f) || !FMath::IsFinite(Ior))
	{
		return 0.5f;
	}
	// The squared ratio is the reflectance at normal incidence, and 12.5 scales 0.08 to 1. For 1.5
	// the ratio is 0.2, its square 0.04 and the result 0.5. An index of 1 gives 0, and from about
	// 1.79 upwards the clamp holds the result at 1.
	const float Ratio = (Ior - 1.0f) / (Ior + 1.0f);
	return FMath::Clamp(Ratio * Ratio * 12.5f, 0.0f, 1.0f);
}
