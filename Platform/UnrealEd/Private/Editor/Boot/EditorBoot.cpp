#include "Editor/EditorBoot.h"

#include "CoreGlobals.h"
#include "Editor.h"
#include "Engine/World.h"
#include "Misc/App.h"
#include "UObject/Package.h"

namespace Tesku::Private::EditorBoot
{
	EEditorBootMode GMode = EEditorBootMode::None;
	bool GIsEditorBefore = true;
	bool GCommandletBefore = false;
}

namespace UE::Editor
{
	void Boot(EEditorBootMode Mode)
	{
		using namespace Tesku::Private::EditorBoot;
		Shutdown();
		if (Mode == EEditorBootMode::None) { return; }
		GIsEditorBefore = GIsEditor;
		GCommandletBefore = IsRunningCommandlet();
		GMode = Mode;

		const bool bEditor = Mode == EEditorBootMode::Editor || Mode == EEditorBootMode::HeadlessEditor;
		GIsEditor = bEditor || Mode == EEditorBootMode::Commandlet;
		SetIsRunningCommandlet(Mode == EEditorBootMode::Commandlet);
		UE::Core::SetCanEverRender(Mode != EEditorBootMode::Commandlet);

		if (bEditor)
		{
			UEditorEngine* Editor = NewObject<UEditorEngine>(GetTransientPackage(), NAME_None, RF_Transient);
			Editor->AddToRoot();
			Editor->InitEditor();
			GEditor = Editor;
			GEngine = Editor;
			return;
		}
		UEngine* Engine = NewObject<UEngine>(GetTransientPackage(), NAME_None, RF_Transient);
		Engine->AddToRoot();
		if (Mode == EEditorBootMode::NoEditor)
		{
			FWorldContext& Context = Engine->CreateNewWorldContext(EWorldType::Game);
			UWorld* World = UWorld::CreateWorld(EWorldType::Game, true);
			if (World) { World->InitWorld(); }
			Context.SetCurrentWorld(World);
		}
		GEngine = Engine;
	}

	void Shutdown()
	{
		using namespace Tesku::Private::EditorBoot;
		if (GMode == EEditorBootMode::None) { return; }
		if (GEditor)
		{
			GEditor->ShutdownEditor();
			GEditor = nullptr;
		}
		if (GEngine)
		{
			for (const FWorldContext* Context : TArray<FWorldContext*>(GEngine->GetWorldContexts()))
			{
				UWorld* World = Context->World();
				if (World && IsValid(World)) { World->DestroyWorld(true); }
				GEngine->DestroyWorldContext(World);
			}
			GEngine->RemoveFromRoot();
			GEngine->MarkAsGarbage();
			GEngine = nullptr;
		}
		GIsEditor = GIsEditorBefore;
		SetIsRunningCommandlet(GCommandletBefore);
		UE::Core::SetCanEverRender(false);
		GMode = EEditorBootMode::None;
	}

	EEditorBootMode GetBootMode()
	{
		return Tesku::Private::EditorBoot::GMode;
	}

	bool CanShowInterface()
	{
		return GetBootMode() == EEditorBootMode::Editor;
	}
}
