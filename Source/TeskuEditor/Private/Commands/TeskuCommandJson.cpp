// The JSON writers and parameter readers of the shared command helpers, and the target record.
#include "Commands/TeskuCommandHelpers.h"

#include "Commands/TeskuParams.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"

namespace Tesku::Private::CommandJson
{
	/** Five decimals, halves up. Dividing gives the double nearest the decimal (3, not 3.0000000000000004);
	 *  past 1e10 a double has no fifth decimal left to round, and scaling it could overflow. */
	double RoundForJson(double Value)
	{
		// The test is negated so that NaN, for which every comparison is false, leaves here
		// together with infinities and huge numbers, unrounded.
		if (!(FMath::Abs(Value) < 1e10)) { return Value; }
		// For 1.2345678 the sum is 123457.28, its floor 123457 and the result 1.23457. Floor also
		// sends negative halves up, towards zero.
		return FMath::FloorToDouble(Value * 100000.0 + 0.5) / 100000.0;
	}

	/** Metres reach the level as centimetres (x 100): a number that is not finite then is no position, and
	 *  no rotation or scale of that size can be held either. */
	bool IsHoldable(double Number)
	{
		// 1e306 passes, since 1e308 still fits a double. 1e307 becomes 1e309, overflows to
		// infinity and is refused, and NaN is refused as well.
		return FMath::IsFinite(Number * 100.0);
	}

	TeskuCommands::FReadResult Unholdable(const TCHAR* Key)
	{
		return MakeError(TeskuCommands::MakeUnholdable(Key));
	}

	/** The elements of an array of exactly Count numbers, or false. */
	bool ReadNumbers(const TSharedPtr<FJsonValue>& Value, int32 MinCount, int32 MaxCount, TArray<double>& OutNumbers)
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		// The count is tested before any element is read, so callers may index up to MinCount - 1
		// without a check of their own.
		if (!Value.IsValid() || Value->Type != EJson::Array || !Value->TryGetArray(Elements) || Elements->Num() < MinCount || Elements->Num() > MaxCount)
		{
			return false;
		}
		TArray<double> Numbers;
		for (const TSharedPtr<FJsonValue>& Element : *Elements)
		{
			double Number = 0.0;
			if (!Element.IsValid() || !Element->TryGetNumber(Number)) { return false; }
			Numbers.Add(Number);
		}
		// The output is written only once each element has been read, so a bad element in the
		// middle leaves the caller's array as it was.
		OutNumbers = MoveTemp(Numbers);
		return true;
	}

	TSharedPtr<FJsonValue> Field(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key)
	{
		// Null parameters and a missing key both come out as null, which ReadNumbers treats like a
		// value of the wrong form.
		return Params.IsValid() ? Params->TryGetField(Key) : nullptr;
	}
}

FString FTeskuCommandTarget::KindName() const
{
	// Actor decides alone, because an actor target usually carries a mesh too and Mesh therefore
	// can't tell the two kinds apart.
	return Actor ? TEXT("actor") : TEXT("asset");
}

FString FTeskuCommandTarget::DisplayName() const
{
	if (Actor) { return Actor->GetActorLabel(); }
	if (Mesh) { return Mesh->GetName(); }
	return FString();
}

TSharedPtr<FJsonObject> FTeskuCommandTarget::ToJson() const
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("kind"), KindName());
	Json->SetField(TEXT("actor"), TeskuCommands::StringOrNull(Actor ? Actor->GetActorLabel() : FString()));
	Json->SetField(TEXT("actor_path"), TeskuCommands::StringOrNull(Actor ? Actor->GetPathName() : FString()));
	// For an actor target this is the mesh it shows, so actor_path and asset_path can both be
	// filled; "kind" tells which one was targeted.
	Json->SetField(TEXT("asset_path"), TeskuCommands::StringOrNull(Mesh ? Mesh->GetPathName() : FString()));
	return Json;
}

TSharedPtr<FJsonObject> TeskuCommands::NewResultInMetres()
{
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("units"), TEXT("m"));
	return Result;
}

TSharedPtr<FJsonValue> TeskuCommands::VectorToJson(const FVector& Vector)
{
	using Tesku::Private::CommandJson::RoundForJson;
	TArray<TSharedPtr<FJsonValue>> Numbers;
	Numbers.Add(MakeShared<FJsonValueNumber>(RoundForJson(Vector.X)));
	Numbers.Add(MakeShared<FJsonValueNumber>(RoundForJson(Vector.Y)));
	Numbers.Add(MakeShared<FJsonValueNumber>(RoundForJson(Vector.Z)));
	return MakeShared<FJsonValueArray>(Numbers);
}

TSharedPtr<FJsonValue> TeskuCommands::RotatorToJson(const FRotator& Rotator)
{
	// The order follows the axes x, y, z, not FRotator's own pitch, yaw, roll. ReadRotator expects
	// the same order, so a rotation written here can be sent back unchanged.
	return VectorToJson(FVector(Rotator.Roll, Rotator.Pitch, Rotator.Yaw));
}

TSharedPtr<FJsonValue> TeskuCommands::StringsToJson(const TArray<FString>& Texts)
{
	TArray<TSharedPtr<FJsonValue>> Values;
	for (const FString& Text : Texts) { Values.Add(MakeShared<FJsonValueString>(Text)); }
	return MakeShared<FJsonValueArray>(Values);
}

TSharedPtr<FJsonValue> TeskuCommands::StringOrNull(const FString& Text)
{
	if (Text.IsEmpty()) { return MakeShared<FJsonValueNull>(); }
	return MakeShared<FJsonValueString>(Text);
}

TSharedPtr<FJsonObject> TeskuCommands::BoundsToJson(const FBox& Box)
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	if (!Box.IsValid)
	{
		// An invalid box has no meaningful corners, so none are written. A valid box carries no
		// "valid" field: readers must test for false, not for a missing true.
		Json->SetBoolField(TEXT("valid"), false);
		return Json;
	}
	Json->SetField(TEXT("min"), VectorToJson(Box.Min * 0.01));
	Json->SetField(TEXT("max"), VectorToJson(Box.Max * 0.01));
	Json->SetField(TEXT("size"), VectorToJson((Box.Max - Box.Min) * 0.01));
	// 0.005 is the half of the midpoint and the 0.01 to metres in one factor: corners at 100 and
	// 500 cm give 600 * 0.005 = 3 m, with a size of 4 m.
	Json->SetField(TEXT("center"), VectorToJson((Box.Max + Box.Min) * 0.005));
	return Json;
}

TSharedPtr<FJsonObject> TeskuCommands::ActorToJson(const AActor& Actor)
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("name"), Actor.GetActorLabel());
	Json->SetStringField(TEXT("actor_name"), Actor.GetName());
	Json->SetStringField(TEXT("actor_path"), Actor.GetPathName());
	Json->SetStringField(TEXT("class"), Actor.GetClass()->GetName());
	Json->SetStringField(TEXT("folder"), Actor.GetFolderPath().ToString());

	// An actor without a root component keeps these defaults, so the three transform fields are
	// present for every actor.
	FVector Location = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	FVector Scale = FVector::OneVector;
	if (const USceneComponent* Root = Actor.GetRootComponent())
	{
		Location = Root->GetComponentLocation();
		Rotation = Root->GetComponentRotation();
		Scale = Root->GetComponentScale();
	}
	// Only the location is a length. Rotation stays in degrees and scale is a plain ratio, so
	// neither may get the factor.
	Json->SetField(TEXT("location"), VectorToJson(Location * 0.01));
	Json->SetField(TEXT("rotation_deg"), RotatorToJson(Rotation));
	Json->SetField(TEXT("scale"), VectorToJson(Scale));

	const AActor* Parent = Actor.GetAttachParentActor();
	Json->SetStringField(TEXT("parent"), Parent ? Parent->GetActorLabel() : FString());
	// Either the actor's own hidden flag or the editor's temporary hiding counts. The false leaves
	// the hiding of a parent actor out.
	Json->SetBoolField(TEXT("hidden"), Actor.IsHidden() || Actor.IsTemporarilyHiddenInEditor(false));
	Json->SetBoolField(TEXT("selected"), GEditor && GEditor->GetSelectedActors()->IsSelected(&Actor));

	// Only a component of this actor is looked at, not the actors attached to it. Without a mesh
	// the fields asset_path and tesku are left out, not written as null.
	const UStaticMeshComponent* MeshComponent = Actor.FindComponentByClass<UStaticMeshComponent>();
	if (UStaticMesh* Mesh = MeshComponent ? MeshComponent->GetStaticMesh() : nullptr)
	{
		Json->SetStringField(TEXT("asset_path"), Mesh->GetPathName());
		if (const TSharedPtr<FJsonObject> Tesku = AssetRecordToJson(Mesh))
		{
			Json->SetObjectField(TEXT("tesku"), Tesku);
		}
	}
	return Json;
}

TSharedPtr<FJsonObject> TeskuCommands::AssetRecordToJson(UStaticMesh* Mesh)
{
	const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	if (!Record)
	{
		return nullptr;
	}
	TSharedPtr<FJsonObject> Tesku = MakeShared<FJsonObject>();
	Tesku->SetStringField(TEXT("asset_id"), Record->AssetId);
	Tesku->SetStringField(TEXT("display_name"), Record->DisplayName);
	Tesku->SetBoolField(TEXT("minted"), Record->bMinted);
	return Tesku;
}

TeskuCommands::FReadResult TeskuCommands::ReadVector(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, FVector& OutVector)
{
	using namespace Tesku::Private::CommandJson;
	TArray<double> Numbers;
	// False is no error: the key was not given in this form, and the caller goes on without it.
	// ReadScale and ReadRotator pass the same answer on.
	if (!ReadNumbers(Field(Params, Key), 3, 3, Numbers)) { return MakeValue(false); }
	// All three numbers are checked before the output is touched. The factor 100 serves the check
	// alone; the vector keeps the numbers as they were sent.
	if (!Numbers.ContainsByPredicate([](double Number) { return !IsHoldable(Number); }))
	{
		OutVector = FVector(Numbers[0], Numbers[1], Numbers[2]);
		return MakeValue(true);
	}
	return Unholdable(Key);
}

TeskuCommands::FReadResult TeskuCommands::ReadScale(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, FVector& OutScale)
{
	using namespace Tesku::Private::CommandJson;
	const TSharedPtr<FJsonValue> Value = Field(Params, Key);
	double Number = 0.0;
	// The type is tested as well because TryGetNumber also converts numeric strings. A plain 2
	// gives (2, 2, 2); whatever is not a number goes on to ReadVector.
	if (Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(Number))
	{
		if (!IsHoldable(Number)) { return Unholdable(Key); }
		OutScale = FVector(Number);
		return MakeValue(true);
	}
	return ReadVector(Params, Key, OutScale);
}

TeskuCommands::FReadResult TeskuCommands::ReadRotator(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, FRotator& OutRotator)
{
	FVector Angles;
	FReadResult Read = ReadVector(Params, Key, Angles);
	// FRotator's constructor takes pitch, yaw, roll, so [10, 20, 30] becomes FRotator(20, 30, 10).
	// Angles has no value unless the read answered true, hence both tests.
	if (Read.HasValue() && Read.GetValue()) { OutRotator = FRotator(Angles.Y, Angles.Z, Angles.X); }
	return Read;
}

TValueOrError<FTeskuTransformParams, FTeskuError> TeskuCommands::ReadTransformParams(const TSharedPtr<FJsonObject>& Params)
{
	FTeskuTransformParams Transform;
	FVector Vector;
	FRotator Rotator;
	FReadResult Read = ReadVector(Params, TEXT("location"), Vector);
	if (Read.HasError()) { return MakeError(Read.StealError()); }
	// Vector serves location and scale in turn, and a reader leaves it untouched when it answers
	// false. Without this test, and the one for scale below, a missing scale would take over the
	// location.
	if (Read.GetValue()) { Transform.LocationM = Vector; }
	Read = ReadRotator(Params, TEXT("rotation_deg"), Rotator);
	if (Read.HasError()) { return MakeError(Read.StealError()); }
	if (Read.GetValue()) { Transform.Rotation = Rotator; }
	Read = ReadScale(Params, TEXT("scale"), Vector);
	if (Read.HasError()) { return MakeError(Read.StealError()); }
	if (Read.GetValue()) { Transform.Scale = Vector; }
	return MakeValue(MoveTemp(Transform));
}

bool TeskuCommands::ParseColor(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColor)
{
	if (!Value.IsValid()) { return false; }
	if (Value->Type == EJson::Array)
	{
		TArray<double> Numbers;
		if (!Tesku::Private::CommandJson::ReadNumbers(Value, 3, 4, Numbers)) { return false; }
		// Three numbers give an opaque colour. The values are taken as they are, without a clamp
		// to 0..1.
		OutColor = FLinearColor((float)Numbers[0], (float)Numbers[1], (float)Numbers[2], Numbers.Num() == 4 ? (float)Numbers[3] : 1.0f);
		return true;
	}
	FString Text;
	if (!Value->TryGetString(Text)) { return false; }
	// The lengths include the "#": 7 for six digits, 9 for eight.
	if (!Text.StartsWith(TEXT("#")) || (Text.Len() != 7 && Text.Len() != 9)) { return false; }
	const FColor Srgb = FColor::FromHex(Text);
	FLinearColor Linear = FLinearColor::FromSRGBColor(Srgb);
	// Alpha is a plain fraction without the sRGB curve: in "#80808080" it becomes 128 / 255, about
	// 0.5, while the same byte gives about 0.22 in red, green and blue.
	Linear.A = Srgb.A / 255.0f;
	OutColor = Linear;
	return true;
}

TArray<FString> TeskuCommands::ReadNameList(const TSharedPtr<FJsonObject>& Params, const TCHAR* SingleKey, const TCHAR* ListKey)
{
	TArray<FString> Names;
	const FString Single = FTeskuParams::Str(Params, SingleKey, FString());
	if (!Single.IsEmpty()) { Names.Add(Single); }
	for (const FString& Name : FTeskuParams::Strings(Params, ListKey))
	{
		// The first spelling wins: "Cube" under the single key with "cube" and "Lamp" in the list
		// gives "Cube", "Lamp". The single key's text always comes first.
		const bool bKnown = Names.ContainsByPredicate([&Name](const FString& Known) { return Known.Equals(Name, ESearchCase::IgnoreCase); });
		if (!Name.IsEmpty() && !bKnown) { Names.Add(Name); }
	}
	return Names;
}
