/*
 * Gathers a snapshot of the editor session as JSON and stores it on the caller's state object.
 * WriteEditorState reads the editor, the plug-in manager and the server status anew on each call,
 * taking its two lists from SelectedActors and EditorStatePlugins. With no editor or no open world
 * the block is still written, with empty level strings, so readers find the same fields.
 */
#include "TeskuEditorState.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/App.h"
#include "Selection.h"
#include "Server/TeskuServers.h"
#include "UObject/Package.h"

namespace Tesku::Private::EditorState
{
	TArray<TSharedPtr<FJsonValue>> SelectedActors()
	{
		TArray<TSharedPtr<FJsonValue>> Actors;
		const USelection* Selection = GEditor ? GEditor->GetSelectedActors() : nullptr;
		if (!Selection) { return Actors; }
		for (int32 Index = 0; Index < Selection->Num(); ++Index)
		{
			const AActor* Actor = Cast<AActor>(Selection->GetSelectedObject(Index));
			// The cast gives null for a selected object that is not an actor; such an object is
			// left out, so the list can be shorter than the selection.
			if (!Actor) { continue; }
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("label"), Actor->GetActorLabel());
			Entry->SetStringField(TEXT("actor_path"), Actor->GetPathName());
			Entry->SetStringField(TEXT("class"), Actor->GetClass()->GetName());
			Actors.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Actors;
	}
}

const TArray<FString>& EditorStatePlugins()
{
	// Built on the first call and kept for the life of the module, which is what makes returning a
	// reference valid.
	static const TArray<FString> Names = {TEXT("PythonScriptPlugin"), TEXT("USDImporter"), TEXT("USDCore"), TEXT("GLTFExporter"),
		TEXT("GeometryScripting"), TEXT("InterchangeOpenUSD")};
	return Names;
}

void WriteEditorState(FJsonObject& State)
{
	const TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
	Block->SetStringField(TEXT("project"), FApp::GetProjectName());
	Block->SetBoolField(TEXT("pie_running"), GEditor && GEditor->IsPlaySessionInProgress());

	// The editor world, never the play world, names the level being edited.
	const UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	// The outermost package gives the level's full package name, while "level_name" below holds
	// the world's map name.
	const UPackage* Package = World ? World->GetOutermost() : nullptr;
	Block->SetStringField(TEXT("level"), Package ? Package->GetName() : FString());
	Block->SetStringField(TEXT("level_name"), World ? World->GetMapName() : FString());

	const TSharedPtr<FJsonObject> Selection = MakeShared<FJsonObject>();
	Selection->SetArrayField(TEXT("actors"), Tesku::Private::EditorState::SelectedActors());
	Block->SetObjectField(TEXT("selection"), Selection);

	const TSharedPtr<FJsonObject> Plugins = MakeShared<FJsonObject>();
	for (const FString& Name : EditorStatePlugins())
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Name);
		// A plug-in that is not installed reads false, the same as one that is installed but
		// disabled.
		Plugins->SetBoolField(Name, Plugin.IsValid() && Plugin->IsEnabled());
	}
	Block->SetObjectField(TEXT("plugins"), Plugins);
	Block->SetStringField(TEXT("servers"), FTeskuServers::StatusLine());

	State.SetObjectField(TEXT("editor"), Block);
}
