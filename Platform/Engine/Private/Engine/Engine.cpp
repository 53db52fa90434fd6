#include "Engine/Engine.h"

#include "CoreGlobals.h"
#include "Engine/World.h"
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
	const TCHAR* Stream = Cmd;
	if (Stream && (FParse::Command(&Stream, TEXT("quit")) || FParse::Command(&Stream, TEXT("exit"))))
	{
		Ar.Log(TEXT("Exiting."));
		RequestEngineExit(TEXT("The console's quit"));
		return true;
	}
	return Cmd && IConsoleManager::Get().ProcessUserConsoleInput(Cmd, Ar, InWorld);
}

FWorldContext& UEngine::CreateNewWorldContext(EWorldType::Type WorldType)
{
	FWorldContext* Context = new FWorldContext();
	Context->WorldType = WorldType;
	Context->ContextHandle = FName(*FString::Printf(TEXT("Context_%d"), NextContextNumber++));
	WorldContexts.Add(Context);
	return *Context;
}

void UEngine::DestroyWorldContext(UWorld* InWorld)
{
	for (int32 Index = 0; Index < WorldContexts.Num(); ++Index)
	{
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
