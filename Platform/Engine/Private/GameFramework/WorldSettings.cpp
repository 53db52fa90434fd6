/*
 * Registers the world settings and answers which gravity applies to a world. Most fields use the
 * plain property table, but the game mode override has a property class of its own, which turns
 * the class reference into a path and back for JSON records and for text. Both ways of reading end
 * in Assign, so a path is accepted or refused by the same rule wherever it comes from.
 */
#include "GameFramework/WorldSettings.h"

#include "Components/SceneComponent.h"
#include "Dom/JsonValue.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "UObject/Class.h"
#include "UObject/PropertyRecord.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace UE::Engine::Private::WorldSettingsFields
{
	struct FGameModeAccessor final : UE::CoreUObject::FPropertyAccessor
	{
		// The void pointer is taken back to UObject first and only then down to AWorldSettings, so
		// the compiler can apply any offset between the two types.
		void* Get(void* Container) const override { return &static_cast<AWorldSettings*>(static_cast<UObject*>(Container))->DefaultGameMode; }
	};

	/** The game mode override, stored as its class path ("/Script/Module.Class") or null. */
	class FGameModeClassProperty final : public FProperty, public UE::CoreUObject::IRecordJsonValue
	{
	public:
		FGameModeClassProperty() : FProperty(FName(TEXT("DefaultGameMode")), CPF_Edit)
		{
			SetAccessor(TUniquePtr<UE::CoreUObject::FPropertyAccessor>(new FGameModeAccessor()));
		}

		FString GetCPPType() const override { return TEXT("TSubclassOf<AGameModeBase>"); }

		TSharedPtr<FJsonValue> WriteRecordValue(const void* Value) const override
		{
			const UClass* Class = Of(Value).Get();
			if (!Class) { return MakeShared<FJsonValueNull>(); }
			return MakeShared<FJsonValueString>(Class->GetPathName());
		}

		// Null clears the override and counts as success. A value that is neither null nor a
		// string, or a path that Assign refuses, returns false and leaves the old class in place.
		bool ReadRecordValue(void* Value, const FJsonValue& Json, const UE::CoreUObject::FPropertyRecordOptions&) const override
		{
			if (Json.Type == EJson::Null)
			{
				Of(Value) = nullptr;
				return true;
			}
			return Json.Type == EJson::String && Assign(Value, Json.AsString());
		}

		void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const override
		{
			const UClass* Class = Of(PropertyValue).Get();
			ValueStr += Class ? Class->GetPathName() : FString(TEXT("None"));
		}

		const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject*, int32, FOutputDevice*) const override
		{
			const FString Text = FString(Buffer).TrimStartAndEnd();
			// Both an empty text and the "None" that ExportTextItem_Direct writes clear the
			// override, so an exported value can be read back.
			if (Text.IsEmpty() || Text == TEXT("None")) { Of(PropertyValue) = nullptr; }
			else if (!Assign(PropertyValue, Text)) { return nullptr; }
			// The whole buffer is taken as one path, so the returned position is its end; null is
			// the sign of failure.
			return Buffer + FCString::Strlen(Buffer);
		}

		void CopyCompleteValue(void* Dest, const void* Src) const override { Of(Dest) = Of(Src); }
		bool Identical(const void* A, const void* B, uint32) const override { return Of(A).Get() == Of(B).Get(); }

	private:
		static TSubclassOf<AGameModeBase>& Of(void* Value) { return *static_cast<TSubclassOf<AGameModeBase>*>(Value); }
		static const TSubclassOf<AGameModeBase>& Of(const void* Value) { return *static_cast<const TSubclassOf<AGameModeBase>*>(Value); }

		/** A registered game mode class of that path; anything else does not fit. */
		static bool Assign(void* Value, const FString& Path)
		{
			// FindObject finds only classes already in memory and loads nothing. IsChildOf also
			// accepts AGameModeBase itself. Value is written only after both tests pass.
			UClass* Class = FindObject<UClass>(nullptr, *Path);
			if (!Class || !Class->IsChildOf(AGameModeBase::StaticClass())) { return false; }
			Of(Value) = Class;
			return true;
		}
	};
}

IMPLEMENT_CLASS(AWorldSettings,
	Class.Property(TEXT("KillZ"), &ThisClass::KillZ, CPF_Edit);
	Class.Property(TEXT("bEnableWorldBoundsChecks"), &ThisClass::bEnableWorldBoundsChecks, CPF_Edit);
	Class.Property(TEXT("bGlobalGravitySet"), &ThisClass::bGlobalGravitySet, CPF_Edit);
	Class.Property(TEXT("GlobalGravityZ"), &ThisClass::GlobalGravityZ, CPF_Edit);
	Class.Property(TEXT("bEnableWorldComposition"), &ThisClass::bEnableWorldComposition);
	Class.Property(TEXT("bEnableWorldPartition"), &ThisClass::bEnableWorldPartition);
	Class.Property(TEXT("WorldToMeters"), &ThisClass::WorldToMeters, CPF_Edit);
	Class.GetClass().AddProperty(new UE::Engine::Private::WorldSettingsFields::FGameModeClassProperty());
)

AWorldSettings::AWorldSettings(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
}

// The flag decides, not the number, so 0 is a usable override. With GlobalGravityZ at -490, the
// result is -490 while bGlobalGravitySet is true, and the physics settings' default otherwise.
float AWorldSettings::GetGravityZ() const
{
	return bGlobalGravitySet ? GlobalGravityZ : GetDefault<UPhysicsSettings>()->DefaultGravityZ;
}
