// Classes, a struct and an enum registered by the tests, covering every property kind.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "Engine/EngineTypes.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPtr.h"

// Config text uses the enumerator's own name, as in Shape=Round, and an unknown name leaves the
// property unchanged.
UENUM()
enum class ETestShape : uint8
{
	Round,
	Square UMETA(DisplayName = "Four corners"),
	Spiky,
};
DECLARE_ENUM(ETestShape, )

USTRUCT()
struct FTestPoint
{
	// The member order shows in the text form, where a default point is
	// (Label="",X=0,Tag=None,Steps=()), and in tests that fill the struct with braces. Moving a
	// member breaks both.
	GENERATED_BODY()
	DECLARE_STRUCT(FTestPoint)

	UPROPERTY(EditAnywhere)
	FString Label;
	UPROPERTY(EditAnywhere)
	int32 X = 0;
	UPROPERTY(EditAnywhere)
	FName Tag;
	UPROPERTY(EditAnywhere)
	TArray<int32> Steps;
};

/** Config in its own per-user file (an unknown config name: Saved/Config/Linux/TestUser.ini). */
UCLASS(config = TestUser)
class UTestSettings : public UDeveloperSettings
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestSettings, UDeveloperSettings, CLASS_Config, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	// Has to agree with the name in the UCLASS line; GetConfigName returns it, and it decides
	// which ini file is used.
	static const TCHAR* StaticConfigName() { return TEXT("TestUser"); }

	// Tests rely on these initialisers as the values left when a file omits or garbles a key, for
	// example Count 3, Big 1 and Shape Round. The saved file lists its keys in this same order.
	bool bFlag = true;
	int32 Count = 3;
	int64 Big = 1;
	float Ratio = 0.5f;
	double Precise = 0.25;
	FString Label = TEXT("start");
	FName Tag = TEXT("Alpha");
	ETestShape Shape = ETestShape::Round;
	FTestPoint Point;
	TArray<FString> Words;
	TArray<FTestPoint> Points;
	FSoftObjectPath Asset;
	FSoftClassPath ClassPath;
	TSoftClassPtr<UDeveloperSettings> SettingsClass;
	FDirectoryPath Folder;
	// This member and the next stay out of loading and saving even when the file names them, one
	// being transient and the other not a config property.
	FString TransientNote;
	FString EditOnly;

	int32 PostInitCalls = 0;
	// Stays -1 until PostInitProperties has run, which tells "not called" from a real count.
	int32 CountAtPostInit = -1;
	int32 Edits = 0;
	int32 PreEdits = 0;
	FName LastProperty;
	FName LastMember;

	void PostInitProperties() override
	{
		Super::PostInitProperties();
		++PostInitCalls;
		// Keeps the value as it was during the call, so a test can see whether Count had already
		// been loaded or copied by then.
		CountAtPostInit = Count;
	}
	void PreEditChange(FProperty* PropertyAboutToChange) override
	{
		Super::PreEditChange(PropertyAboutToChange);
		++PreEdits;
	}
	void PostEditChangeProperty(FPropertyChangedEvent& Event) override
	{
		Super::PostEditChangeProperty(Event);
		++Edits;
		// Only the latest event is kept; Edits tells how many there were.
		LastProperty = Event.GetPropertyName();
		LastMember = Event.GetMemberPropertyName();
	}
};

/** A sub-class: inherits the config flag and name, adds one property. */
UCLASS()
class UTestMoreSettings : public UTestSettings
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestMoreSettings, UTestSettings, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	int32 Extra = 7;
};

/** Config shared with the project: Config/DefaultGame.ini. */
UCLASS(config = Game, defaultconfig)
class UTestProjectSettings : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestProjectSettings, UObject, CLASS_Config | CLASS_DefaultConfig, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	static const TCHAR* StaticConfigName() { return TEXT("Game"); }
	FString Root = TEXT("/Game/Default");
	// Starts with an element so that a cleared array can be told from a key the file does not
	// have.
	TArray<FString> Names = {TEXT("one")};
};

/** No config: an ordinary object class, and one derived from it. */
UCLASS()
class UTestThing : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	UTestThing() = default;
	// The derived class passes its initializer through here.
	explicit UTestThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	int32 Value = 1;
	int32 Untracked = 5;
};

UCLASS()
class UTestDerivedThing : public UTestThing
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestDerivedThing, UTestThing, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

public:
	// Records the name the initializer carries while the constructor is still running, so it can
	// be compared with the name the finished object has.
	explicit UTestDerivedThing(const FObjectInitializer& Initializer) : UTestThing(Initializer), SeenName(Initializer.GetName()) {}
	FName SeenName;
};

UCLASS(Abstract)
class UTestAbstractThing : public UObject
{
	// The abstract flag is given here in the class declaration as well as in the UCLASS line.
	GENERATED_BODY()
	DECLARE_CLASS(UTestAbstractThing, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )
};
