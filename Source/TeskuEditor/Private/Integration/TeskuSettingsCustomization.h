// FTeskuSettingsCustomization: the plug-in's page in Editor Preferences. Its Account category takes
// the API key straight into the encrypted key store (never the settings object or a config file),
// says where the key in use comes from and whether the service accepts it, and links to the site.
#pragma once

#include "CoreMinimal.h"
#include "IDetailCustomization.h"
#include "Input/Reply.h"
#include "Styling/SlateColor.h"

class SEditableTextBox;

class FTeskuSettingsCustomization : public IDetailCustomization
{
public:
	static TSharedRef<IDetailCustomization> MakeInstance();
	using IDetailCustomization::CustomizeDetails;
	void CustomizeDetails(IDetailLayoutBuilder& DetailBuilder) override;

	/** Saves the box's trimmed text as the key and checks it; an empty box does nothing. */
	FReply OnSave();
	/** Clears the stored key and forgets the check's answer. */
	FReply OnClear();
	/** Checks the key in use again. */
	FReply OnTestConnection();

	FText KeyLineText() const;
	FText KeyLineTooltip() const;
	FSlateColor KeyLineColor() const;
	FText CheckLineText() const;

	TSharedPtr<SEditableTextBox> KeyBox;
	/** The page's own message; shown instead of the check's status while set. */
	FString Message;

private:
	void OnKeyTextChanged(const FText& Text);
	/** What the box held before its last change, to tell a paste from typing. */
	int32 LastKeyLength = 0;
};
