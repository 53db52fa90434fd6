// UEngine: the running engine: its world contexts (the editor's world, play sessions) and the
// console's entry point. GEngine is null until a boot makes one.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "UObject/Object.h"

class FOutputDevice;
class UFont;
class UWorld;

/** One world the engine runs, with what kind of world it is. */
struct ENGINE_API FWorldContext
{
	EWorldType::Type WorldType = EWorldType::None;
	/** A name unique among the engine's contexts. */
	FName ContextHandle;
	/** The play session's instance number; -1 outside play. */
	int32 PIEInstance = -1;
	bool bIsPrimaryPIEInstance = false;

	UWorld* World() const { return ThisCurrentWorld; }
	void SetCurrentWorld(UWorld* World) { ThisCurrentWorld = World; }

private:
	UWorld* ThisCurrentWorld = nullptr;
};

UCLASS()
class ENGINE_API UEngine : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UEngine, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UEngine() = default;
	explicit UEngine(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
	~UEngine() override;

	/** The engine's fonts, made on first use and kept for the process. */
	static UFont* GetTinyFont();
	static UFont* GetSmallFont();
	static UFont* GetMediumFont();
	static UFont* GetLargeFont();

	/** Runs a console command ("slomo", a console variable's value, a registered command); false when nothing knew it. */
	virtual bool Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar);

	FWorldContext& CreateNewWorldContext(EWorldType::Type WorldType);
	void DestroyWorldContext(UWorld* InWorld);
	const TArray<FWorldContext*>& GetWorldContexts() const { return WorldContexts; }
	FWorldContext* GetWorldContextFromWorld(const UWorld* InWorld) const;
	/** The world of the first context of the type, or null. */
	UWorld* GetWorldOfType(EWorldType::Type WorldType) const;

	/**
	 * Shows a line on screen for a while. A key of -1 adds a new line each time; another key
	 * replaces that key's line. Nothing is drawn here: the lines are kept for tests to read.
	 */
	void AddOnScreenDebugMessage(uint64 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool bNewerOnTop = true,
		const FVector2D& TextScale = FVector2D::UnitVector);
	void AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool bNewerOnTop = true,
		const FVector2D& TextScale = FVector2D::UnitVector);
	void ClearOnScreenDebugMessages();
	bool bEnableOnScreenDebugMessages = true;

protected:
	TArray<FWorldContext*> WorldContexts;

private:
	friend struct FOnScreenMessageTesting;

	struct FOnScreenMessage
	{
		uint64 Key = 0;
		float TimeToDisplay = 0.0f;
		FColor Colour;
		FString Message;
	};

	int32 NextContextNumber = 0;
	TArray<FOnScreenMessage> OnScreenMessages;
};

/** The engine of this run; null until booted. */
extern ENGINE_API UEngine* GEngine;
