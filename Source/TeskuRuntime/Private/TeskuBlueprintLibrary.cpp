/*
 * Gives Blueprints access to the record on a static mesh: finding it from a mesh, component or
 * actor, asking yes-or-no questions about it, reading a value out of its raw JSON and copying body
 * settings to a component. The lookups end in RecordOfMesh, and the actor queries start from
 * GetTeskuDataOfActor, so a missing actor, component, mesh or record gives null or false. The Has
 * queries read the record's own lists, not those of the look a component wears.
 */
#include "TeskuBlueprintLibrary.h"

#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "PhysicsEngine/BodySetup.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuAssetUserData.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UTeskuBlueprintLibrary)

namespace Tesku::Private::BlueprintLibrary
{
	bool TermMatches(const FTeskuTerm& Term, const FString& Text)
	{
		// Either form of the term will do, token or value. Empty text is refused first, as it
		// would otherwise match a term with an empty token or value.
		return !Text.IsEmpty() && (Term.Token.Equals(Text, ESearchCase::IgnoreCase) || Term.Value.Equals(Text, ESearchCase::IgnoreCase));
	}

	bool AnyTermMatches(const TArray<FTeskuTerm>& Terms, const FString& Text)
	{
		return Terms.ContainsByPredicate([&Text](const FTeskuTerm& Term) { return TermMatches(Term, Text); });
	}

	/** An array index: an optional sign and digits only, read in 64 bits; false when it is no index of an array that size. */
	bool ReadArrayIndex(const FString& Part, int32 Count, int32& OutIndex)
	{
		int32 Position = 0;
		bool bNegative = false;
		if (Part.Len() > 0 && (Part[0] == TEXT('+') || Part[0] == TEXT('-')))
		{
			bNegative = Part[0] == TEXT('-');
			Position = 1;
		}
		// Refuses an empty part and a lone sign, which have no digit to read.
		if (Position >= Part.Len()) { return false; }
		int64 Value = 0;
		for (; Position < Part.Len(); ++Position)
		{
			const TCHAR Character = Part[Position];
			if (Character < TEXT('0') || Character > TEXT('9')) { return false; }
			// Builds the number digit by digit: "12" gives 1, then 1 * 10 + 2 = 12. Leading zeros
			// do no harm, so "007" reads as 7.
			Value = Value * 10 + (Character - TEXT('0'));
			// Past any array's length already: stop before the 64 bits could wrap.
			if (Value > (int64)MAX_int32) { return false; }
		}
		// "-0" is accepted as 0, while "-1" is refused: there is no counting from the end.
		if (bNegative && Value != 0) { return false; }
		// OutIndex is written only after this check, so on success it lies from 0 to Count - 1 and
		// an empty array has no valid index.
		if (Value >= (int64)Count) { return false; }
		OutIndex = (int32)Value;
		return true;
	}

	// Only for objects and arrays: whatever is not an object is written as an array, so the caller
	// checks the type first.
	FString Condensed(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		if (Value->Type == EJson::Object) { FJsonSerializer::Serialize(Value->AsObject(), Writer); }
		else { FJsonSerializer::Serialize(Value->AsArray(), Writer); }
		return Text;
	}

	UTeskuAssetUserData* RecordOfMesh(UStaticMesh* Mesh)
	{
		return Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	}
}

// Copies these settings from the mesh's body setup to the component's own body instance. Answers
// false and changes nothing without a component, mesh, body setup or Tesku record.
bool UTeskuBlueprintLibrary::ApplyTeskuBodySettings(UStaticMeshComponent* Component)
{
	UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
	if (!Mesh) { return false; }
	// Meshes here build synchronously, so the body setup is never held by an asynchronous build.
	const UBodySetup* BodySetup = Mesh->GetBodySetup();
	if (!BodySetup || !Mesh->GetAssetUserData<UTeskuAssetUserData>()) { return false; }
	const FBodyInstance& From = BodySetup->DefaultInstance;
	FBodyInstance& To = Component->BodyInstance;
	To.bUseCCD = From.bUseCCD;
	To.LinearDamping = From.LinearDamping;
	To.AngularDamping = From.AngularDamping;
	To.InertiaTensorScale = From.InertiaTensorScale;
	To.SleepFamily = From.SleepFamily;
	// The fields above are only stored values. A body that already exists in the physics scene
	// must be told about them; one created later picks them up from the instance.
	if (To.IsValidBodyInstance())
	{
		To.SetUseCCD(From.bUseCCD);
		To.UpdateDampingProperties();
		To.UpdateMassProperties();
	}
	return true;
}

// Walks the raw JSON along a dotted path. With {"a":["x","y"]}, the path "a.1" steps to the array,
// then to index 1, and gives "y". On failure Value is left empty. The text is parsed again on
// every call, so it is costly to run each frame.
bool UTeskuBlueprintLibrary::GetEnrichmentField(const UTeskuAssetUserData* Data, const FString& Path, FString& Value)
{
	using namespace Tesku::Private::BlueprintLibrary;
	Value.Empty();
	if (!Data || Data->RawEnrichmentJson.IsEmpty()) { return false; }
	TSharedPtr<FJsonValue> Current;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Data->RawEnrichmentJson), Current) || !Current.IsValid()) { return false; }

	TArray<FString> Parts;
	// Empty parts are dropped: "a..b" reads as "a.b", and an empty path answers the whole
	// document.
	Path.ParseIntoArray(Parts, TEXT("."), true);
	for (const FString& Part : Parts)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		int32 Index = 0;
		// On an object the part is a field name, even when it is all digits; only on an array is
		// it read as an index.
		if (Current->TryGetObject(Object) && Object && Object->IsValid() && (*Object)->HasField(Part)) { Current = (*Object)->TryGetField(Part); }
		else if (Current->TryGetArray(Array) && Array && ReadArrayIndex(Part, Array->Num(), Index)) { Current = (*Array)[Index]; }
		else { return false; }
		if (!Current.IsValid()) { return false; }
	}
	// Objects and arrays come back as condensed JSON, other values as plain text. A JSON null
	// leaves Value empty but still answers true, which tells it apart from a path that does not
	// exist.
	if (Current->Type == EJson::Object || Current->Type == EJson::Array) { Value = Condensed(Current); }
	else if (!Current->IsNull()) { Value = Current->AsString(); }
	return true;
}

UTeskuAssetUserData* UTeskuBlueprintLibrary::GetTeskuData(UStaticMesh* Mesh)
{
	return Tesku::Private::BlueprintLibrary::RecordOfMesh(Mesh);
}

UTeskuAssetUserData* UTeskuBlueprintLibrary::GetTeskuDataOfActor(const AActor* Actor)
{
	// Only the first static mesh component found on the actor is asked; a record on a second one
	// is not seen.
	const UStaticMeshComponent* Component = Actor ? Actor->FindComponentByClass<UStaticMeshComponent>() : nullptr;
	return Component ? Tesku::Private::BlueprintLibrary::RecordOfMesh(Component->GetStaticMesh()) : nullptr;
}

UTeskuAssetUserData* UTeskuBlueprintLibrary::GetTeskuDataOfComponent(const UPrimitiveComponent* Component)
{
	const UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(Component);
	return MeshComponent ? Tesku::Private::BlueprintLibrary::RecordOfMesh(MeshComponent->GetStaticMesh()) : nullptr;
}

bool UTeskuBlueprintLibrary::HasCondition(const AActor* Actor, const FString& Condition)
{
	const UTeskuAssetUserData* Data = GetTeskuDataOfActor(Actor);
	return Data && Tesku::Private::BlueprintLibrary::AnyTermMatches(Data->Conditions, Condition);
}

bool UTeskuBlueprintLibrary::HasTeskuTag(const AActor* Actor, FGameplayTag Tag)
{
	// Parent tags match too: a record tagged A.B answers true for A.
	if (!Tag.IsValid()) { return false; }
	const UTeskuAssetUserData* Data = GetTeskuDataOfActor(Actor);
	return Data && Data->GameplayTags.HasTag(Tag);
}

// Looks through every material entry, not just the primary one, and accepts either its class or
// its substrate.
bool UTeskuBlueprintLibrary::HasMaterial(const AActor* Actor, const FString& ClassOrSubstrate)
{
	using namespace Tesku::Private::BlueprintLibrary;
	const UTeskuAssetUserData* Data = GetTeskuDataOfActor(Actor);
	return Data && Data->Materials.ContainsByPredicate([&ClassOrSubstrate](const FTeskuMaterialInfo& Material)
		{ return TermMatches(Material.MaterialClass, ClassOrSubstrate) || TermMatches(Material.Substrate, ClassOrSubstrate); });
}

bool UTeskuBlueprintLibrary::HasPlacement(const AActor* Actor, const FString& Placement)
{
	const UTeskuAssetUserData* Data = GetTeskuDataOfActor(Actor);
	return Data && Tesku::Private::BlueprintLibrary::AnyTermMatches(Data->Placements, Placement);
}
