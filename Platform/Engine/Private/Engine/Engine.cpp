/*
 * Runs console commands, owns the world contexts, hands out shared fonts and keeps the on-screen
 * debug messages. Exec tries its own commands first and leaves the rest to the console manager. A
 * context lives from CreateNewWorldContext until DestroyWorldContext or the engine's destructor
 * deletes it. FOnScreenMessageTesting reads the messages back through GEngine, which the
 * destructor clears if it points to the engine going away.
 */
#include "Engine/Engine.h"

#include "Testing/OnScreenMessageTesting.h"

#include "CoreGlobals.h"
#include "Engine/Font.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/IConsoleManager.h"
#include "Misc/OutputDevice.h"
#include "Misc/Parse.h"

UEngine* GEngine = nullptr;

IMPLEMENT_CLASS(UEngine)

UEngine::~UEngine()
{
	for (FWorldContext* Context : WorldContexts) { delete Context; }
	if (GEngine == this) { GEngine = nullptr; }
}

bool UEngine::Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar)
{
	// FParse::Command moves this pointer past a word it matches, while Cmd stays whole for the
	// console manager.
	const TCHAR* Stream = Cmd;
	if (Stream && (FParse::Command(&Stream, TEXT("quit")) || FParse::Command(&Stream, TEXT("exit"))))
	{
		Ar.Log(TEXT("Exiting."));
		RequestEngineExit(TEXT("The console's quit"));
		return true;
	}
	if (Stream && FParse::Command(&Stream, TEXT("slomo")))
	{
		// Game time runs at this factor of real time in the world given.
		AWorldSettings* Settings = InWorld ? InWorld->GetWorldSettings(false, false) : nullptr;
		const FString Value = FString(Stream).TrimStartAndEnd();
		// Without a value or world settings nothing changes, yet the command still counts as
		// handled.
		if (Settings && !Value.IsEmpty())
		{
			// Atof gives 0 for text that is not a number, and that is clamped to the world's
			// limits like any other value.
			Settings->TimeDilation = FMath::Clamp(FCString::Atof(*Value), Settings->MinGlobalTimeDilation, Settings->MaxGlobalTimeDilation);
		}
		return true;
	}
	return Cmd && IConsoleManager::Get().ProcessUserConsoleInput(Cmd, Ar, InWorld);
}

namespace UE::Engine::Private::Fonts
{
	UFont* Font(const TCHAR* Name)
	{
		// Looking the font up by name first means that calls for one name share one font.
		UFont* Found = FindObject<UFont>(GetTransientPackage(), Name);
		if (Found) { return Found; }
		UFont* Made = NewObject<UFont>(GetTransientPackage(), FName(Name));
		// Rooting keeps the garbage collector from taking a font that nothing else refers to.
		Made->AddToRoot();
		return Made;
	}
}

UFont* UEngine::GetTinyFont() { return UE::Engine::Private::Fonts::Font(TEXT("TinyFont")); }
UFont* UEngine::GetSmallFont() { return UE::Engine::Private::Fonts::Font(TEXT("SmallFont")); }
UFont* UEngine::GetMediumFont() { return UE::Engine::Private::Fonts::Font(TEXT("MediumFont")); }
UFont* UEngine::GetLargeFont() { return UE::Engine::Private::Fonts::Font(TEXT("LargeFont")); }

FWorldContext& UEngine::CreateNewWorldContext(EWorldType::Type WorldType)
{
	// Each context is allocated by itself, so the returned reference stays good when the array
	// grows.
	FWorldContext* Context = new FWorldContext();
	Context->WorldType = WorldType;
	// The number goes up with each call and does not follow the array's size, so destroying a
	// context does not free its handle.
	Context->ContextHandle = FName(*FString::Printf(TEXT("Context_%d"), NextContextNumber++));
	WorldContexts.Add(Context);
	return *Context;
}

void UEngine::DestroyWorldContext(UWorld* InWorld)
{
	for (int32 Index = 0; Index < WorldContexts.Num(); ++Index)
	{
		// A null InWorld matches the first context that has no world, whereas
		// GetWorldContextFromWorld finds nothing for null.
		if (WorldContexts[Index]->World() != InWorld) { continue; }
		delete WorldContexts[Index];
		WorldContexts.RemoveAt(Index);
		return;
	}
}

FWorldContext* UEngine::GetWorldContextFromWorld(const UWorld* InWorld) const
{
	for (FWorldContext* Context : WorldContexts)
	{
		if (InWorld && Context->World() == InWorld) { return Context; }
	}
	return nullptr;
}

UWorld* UEngine::GetWorldOfType(EWorldType::Type WorldType) const
{
	for (const FWorldContext* Context : WorldContexts)
	{
		if (Context->WorldType == WorldType) { return Context->World(); }
	}
	return nullptr;
}

void UEngine::AddOnScreenDebugMessage(uint64 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool, const FVector2D&)
{
	if (!bEnableOnScreenDebugMessages) { return; }
	// The key -1 adds a new line each time. With another key, an existing message is replaced
	// where it stands, along with its display time.
	if (Key != (uint64)-1)
	{
		for (FOnScreenMessage& Existing : OnScreenMessages)
		{
			if (Existing.Key != Key) { continue; }
			Existing = {Key, TimeToDisplay, DisplayColor, DebugMessage};
			return;
		}
	}
	OnScreenMessages.Add({Key, TimeToDisplay, DisplayColor, DebugMessage});
}

void UEngine::AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool bNewerOnTop, const FVector2D& TextScale)
{
	// Going through int64 keeps the sign, so an int32 key of -1 becomes the same all-ones key that
	// the other overload tests for.
	AddOnScreenDebugMessage((uint64)(int64)Key, TimeToDisplay, DisplayColor, DebugMessage, bNewerOnTop, TextScale);
}

void UEngine::ClearOnScreenDebugMessages()
{
	OnScreenMessages.Reset();
}

TArray<FOnScreenMessageTesting::FLine> FOnScreenMessageTesting::GetLines()
{
	TArray<FLine> Lines;
	if (!GEngine) { return Lines; }
	for (const UEngine::FOnScreenMessage& Message : GEngine->OnScreenMessages) { Lines.Add({Message.Key, Message.TimeToDisplay, Message.Colour, Message.Message}); }
	return Lines;
}
