/*
 * Opens and closes Static Mesh editors that consist of a major tab, a tab manager and two events,
 * with no editing of the mesh itself. Opening builds the editor, holds it in a shared list,
 * announces it through the module's event and then raises its register event with the tab manager.
 * Closing runs the other way: live tabs first, then the unregister event, then the list entry.
 */
#include "StaticMeshEditorModule.h"

#include "Engine/StaticMesh.h"
#include "Framework/Docking/TabManager.h"
#include "IStaticMeshEditor.h"
#include "Modules/ModuleManager.h"
#include "Testing/StaticMeshEditorTesting.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "Widgets/Docking/SDockTab.h"

namespace Tesku::Private::StaticMeshEditor
{
	class FStaticMeshEditor final : public IStaticMeshEditor
	{
	public:
		explicit FStaticMeshEditor(UStaticMesh* InMesh)
			: Mesh(InMesh), MajorTab(SNew(SDockTab).TabRole(ETabRole::MajorTab)), TabManager(FGlobalTabmanager::Get()->NewTabManager(MajorTab))
		{
		}

		UStaticMesh* GetStaticMesh() override { return Mesh.Get(); }
		TSharedPtr<FTabManager> GetTabManager() const override { return TabManager; }
		FRegisterTabSpawnersEvent& OnRegisterTabSpawners() override { return RegisterEvent; }
		FRegisterTabSpawnersEvent& OnUnregisterTabSpawners() override { return UnregisterEvent; }

		TWeakObjectPtr<UStaticMesh> Mesh;
		TSharedRef<SDockTab> MajorTab;
		// Must stay declared after MajorTab: members are initialised in declaration order, and
		// this one is built from that tab.
		TSharedRef<FTabManager> TabManager;
		FRegisterTabSpawnersEvent RegisterEvent;
		FRegisterTabSpawnersEvent UnregisterEvent;
	};

	class FStaticMeshEditorModuleImpl final : public IStaticMeshEditorModule
	{
	};

	/** Open editors keep themselves alive until closed, as the engine's asset editors do. */
	TArray<TSharedRef<FStaticMeshEditor>>& OpenEditors()
	{
		static TArray<TSharedRef<FStaticMeshEditor>> Editors;
		return Editors;
	}
}

IStaticMeshEditorModule::FOnStaticMeshEditorOpened& IStaticMeshEditorModule::OnStaticMeshEditorOpened()
{
	return OpenedEvent;
}

TSharedRef<IStaticMeshEditor> UE::Testing::OpenStaticMeshEditor(UStaticMesh* Mesh)
{
	using namespace Tesku::Private::StaticMeshEditor;
	IStaticMeshEditorModule& Module = FModuleManager::LoadModuleChecked<IStaticMeshEditorModule>(TEXT("StaticMeshEditor"));
	const TSharedRef<FStaticMeshEditor> Editor = MakeShared<FStaticMeshEditor>(Mesh);
	OpenEditors().Add(Editor);
	// Comes before RegisterEvent so that a listener can bind to OnRegisterTabSpawners here and
	// still be called for this editor.
	Module.OnStaticMeshEditorOpened().Broadcast(Editor);
	Editor->RegisterEvent.Broadcast(Editor->TabManager);
	return Editor;
}

void UE::Testing::CloseStaticMeshEditor(const TSharedRef<IStaticMeshEditor>& Editor)
{
	using namespace Tesku::Private::StaticMeshEditor;
	// The cast is unchecked, so Editor must come from OpenStaticMeshEditor. The local reference
	// also keeps the editor alive past its removal from the list below.
	const TSharedRef<FStaticMeshEditor> Open = StaticCastSharedRef<FStaticMeshEditor>(Editor);
	for (const TSharedRef<SDockTab>& Tab : Open->TabManager->GetLiveTabs()) { Tab->RequestCloseTab(); }
	Open->UnregisterEvent.Broadcast(Open->TabManager);
	OpenEditors().Remove(Open);
}

IMPLEMENT_MODULE(Tesku::Private::StaticMeshEditor::FStaticMeshEditorModuleImpl, StaticMeshEditor)
