// ULevelEditorSubsystem: what scripts and tools ask of the level editor: play and simulate in
// the editor, and the current level (new, load, save).
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/EditorSubsystem.h"

class ULevel;

UCLASS()
class LEVELEDITOR_API ULevelEditorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(ULevelEditorSubsystem, UEditorSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/LevelEditor"), LEVELEDITOR_API)

public:
	ULevelEditorSubsystem() = default;
	explicit ULevelEditorSubsystem(const FObjectInitializer& ObjectInitializer) : UEditorSubsystem(ObjectInitializer) {}

	/** Asks for a play session in the editor (it starts on the next editor tick). */
	void EditorRequestBeginPlay();
	/** Asks for a simulate session. */
	void EditorPlaySimulate();
	/** Asks the running session to end (on the next editor tick). */
	void EditorRequestEndPlay();
	/** True while a play (not simulate) session runs. */
	bool IsInPlayInEditor() const;
	/** Redraws the level viewports. */
	void EditorInvalidateViewports();

	ULevel* GetCurrentLevel();
	bool NewLevel(const FString& AssetPath, bool bIsPartitionedWorld = false);
	bool NewLevelFromTemplate(const FString& AssetPath, const FString& TemplateAssetPath);
	bool LoadLevel(const FString& AssetPath);
	bool SaveCurrentLevel();
	bool SaveAllDirtyLevels();
};
