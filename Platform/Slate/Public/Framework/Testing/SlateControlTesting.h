// Test operations on particular controls: open a menu and invoke an entry by its label, hover a
// submenu, choose a combo box item, move a slider and end its capture. Each refuses what a person
// could not do, as FSlateTesting's operations do (FSlateTesting::GetLastRefusal says why).
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Input/SComboBox.h"

class SComboButton;
class SSlider;
class SWidget;

class SLATE_API FSlateControlTesting
{
public:
	/** The entry with that label in a menu widget (or in any open menu when Menu is null). */
	static TSharedPtr<SWidget> FindMenuEntry(const TSharedPtr<SWidget>& Menu, const FString& Label);
	/** Clicks the entry with that label: refused when it is missing, hidden or cannot run. */
	static bool InvokeMenuEntry(const TSharedPtr<SWidget>& Menu, const FString& Label);
	/** Hovers a submenu entry so that its submenu opens; the submenu's content, or null. */
	static TSharedPtr<SWidget> HoverSubMenu(const TSharedPtr<SWidget>& Menu, const FString& Label);
	/** Clicks a combo button so that its menu opens and lays it out; its content, or null. */
	static TSharedPtr<SWidget> OpenComboButton(const TSharedRef<SComboButton>& Combo);
	/** Moves a slider to a value as a drag would: capture begins, the value changes, capture ends. */
	static bool SetSliderValue(const TSharedRef<SSlider>& Slider, float Value, bool bEndCapture = true, bool bByController = false);

	/** Opens the combo box and clicks the row of the item. */
	template <typename OptionType>
	static bool ChooseComboItem(const TSharedRef<SComboBox<OptionType>>& Combo, const OptionType& Item)
	{
		if (!OpenComboButton(Combo).IsValid())
		{
			return false;
		}
		const TSharedPtr<SListView<OptionType>> Options = Combo->GetOptionsList();
		const TSharedPtr<ITableRow> Row = Options.IsValid() ? Options->WidgetFromItem(Item) : nullptr;
		return Row.IsValid() ? ClickRow(Row->AsWidget()) : RefuseForTesting(TEXT("the item is not among the combo box's rows"));
	}

private:
	static bool ClickRow(const TSharedRef<SWidget>& Row);
	static bool RefuseForTesting(const TCHAR* Why);
};
