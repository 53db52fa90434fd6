// STeskuCreate: the Create page's published controls: the id of each control that acts, tied to the
// one command it runs, and the ids of the inputs that run none of their own. Agents find the
// controls by these ids (ui_locate); the page runs every press through RunAction.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuEnvelope.h"
#include "UI/TeskuUiTables.h"

class FJsonObject;
class FJsonValue;

class TESKUEDITOR_API STeskuCreate
{
public:
	/** Control id to command name, in the page's order. */
	static const FTeskuUiActions& UiActions();
	/** Ids of the inputs, browse buttons, menus and sections. */
	static const TArray<FString>& UiInputs();

	/** The set_settings parameters of a settings control ("Create.Model", "Create.Polygons",
	 *  "Create.Texture", "Create.WaitForMint") for its new value; null for any other control. */
	static TSharedPtr<FJsonObject> SettingParams(const FString& ControlId, const TSharedPtr<FJsonValue>& Value);
	/** Runs the control's command as a press does (local scope, 120 s); an unknown id is an
	 *  "unknown_command" envelope. A failure is logged. */
	static FTeskuEnvelope RunAction(const FString& ControlId, const TSharedPtr<FJsonObject>& Params);
};
