// SComboBox<OptionType>: a combo button whose menu lists options (a list view of rows made by
// OnGenerateWidget); choosing one selects it, reports it and closes the menu.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Views/SListView.h"
#include "Widgets/Views/STableRow.h"

// Builds a single-selection list view as the menu of a combo button and keeps the chosen item
// itself, apart from the list. Construct stores the options and delegates, then hands the base
// class a callback to MakeOptionsList, which creates the list when the menu needs its content. A
// clicked row comes back through OnOptionClicked, while code selects through SetSelectedItem; both
// report through OnSelectionChanged, with a different ESelectInfo. The options array is held by
// raw pointer, so its owner must keep it alive as long as the combo box uses it.
template <typename OptionType>
class SComboBox : public SComboButton
{
public:
	DECLARE_DELEGATE_RetVal_OneParam(TSharedRef<SWidget>, FOnGenerateWidget, OptionType);
	DECLARE_DELEGATE_TwoParams(FOnSelectionChanged, OptionType, ESelectInfo::Type);

	SLATE_BEGIN_ARGS(SComboBox) : _OptionsSource(nullptr), _ComboBoxStyle(nullptr), _MaxListHeight(450.0f), _HasDownArrow(true) {}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_ARGUMENT(const TArray<OptionType>*, OptionsSource)
		SLATE_EVENT(FOnGenerateWidget, OnGenerateWidget)
		SLATE_EVENT(FOnSelectionChanged, OnSelectionChanged)
		SLATE_EVENT(FOnComboBoxOpened, OnComboBoxOpening)
		SLATE_ARGUMENT(OptionType, InitiallySelectedItem)
		SLATE_STYLE_ARGUMENT(FComboBoxStyle, ComboBoxStyle)
		SLATE_ARGUMENT(float, MaxListHeight)
		SLATE_ARGUMENT(bool, HasDownArrow)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		OptionsSource = InArgs._OptionsSource;
		OnGenerateWidget = InArgs._OnGenerateWidget;
		OnSelectionChanged = InArgs._OnSelectionChanged;
		SelectedItem = InArgs._InitiallySelectedItem;
		const FComboBoxStyle& Style = InArgs._ComboBoxStyle != nullptr ? *InArgs._ComboBoxStyle : FAppStyle::GetWidgetStyle<FComboBoxStyle>(TEXT("ComboBox"));

		SComboButton::FArguments ButtonArgs;
		// Padding given by the caller wins over the style's. CreateSP binds weakly, so the
		// callback does not keep this widget alive, but the widget must already be owned by a
		// shared pointer, as it is under SNew.
		ButtonArgs.ComboButtonStyle(&Style.ComboButtonStyle)
			.HasDownArrow(InArgs._HasDownArrow)
			.ContentPadding(InArgs._ContentPadding.IsSet() ? InArgs._ContentPadding : TAttribute<FMargin>(Style.ContentPadding))
			.OnComboBoxOpened(InArgs._OnComboBoxOpening)
			.OnGetMenuContent(FOnGetContent::CreateSP(this, &SComboBox::MakeOptionsList))
			.ButtonContent()[InArgs._Content.Widget];
		SComboButton::Construct(ButtonArgs);
	}

	OptionType GetSelectedItem() const { return SelectedItem; }
	void SetSelectedItem(OptionType InItem)
	{
		// Stored before the report, so a handler that calls GetSelectedItem reads the new item.
		// There is no check for an unchanged item, so a handler that calls back here
		// unconditionally would recurse without end.
		SelectedItem = InItem;
		OnSelectionChanged.ExecuteIfBound(SelectedItem, ESelectInfo::Direct);
	}
	// Also reports: listeners receive the default value, such as a null shared pointer, with
	// ESelectInfo::Direct.
	void ClearSelection() { SetSelectedItem(OptionType()); }
	void RefreshOptions()
	{
		// Before the first opening there is no list to refresh.
		if (OptionsList.IsValid())
		{
			OptionsList->RequestListRefresh();
		}
	}
	void SetOptionsSource(const TArray<OptionType>* InOptionsSource) { OptionsSource = InOptionsSource; RefreshOptions(); }
	/** The list shown in the open menu (null while closed). */
	TSharedPtr<SListView<OptionType>> GetOptionsList() const { return IsOpen() ? OptionsList : nullptr; }

protected:
	TSharedRef<SWidget> MakeOptionsList()
	{
		SAssignNew(OptionsList, SListView<OptionType>)
			.ListItemsSource(OptionsSource)
			.SelectionMode(ESelectionMode::Single)
			.OnGenerateRow(this, &SComboBox::MakeRow)
			.OnMouseButtonClick(this, &SComboBox::OnOptionClicked);
		// The type's default value stands for no selection, and an item that is not in the array
		// is not marked either.
		if (SelectedItem != OptionType() && OptionsSource != nullptr && OptionsSource->Contains(SelectedItem))
		{
			// No selection delegate is bound on the list, so marking the current item does not
			// reach OnSelectionChanged.
			OptionsList->SetItemSelection(SelectedItem, true, ESelectInfo::Direct);
		}
		return OptionsList.ToSharedRef();
	}
	TSharedRef<ITableRow> MakeRow(OptionType Option, const TSharedRef<STableViewBase>& OwnerTable)
	{
		// Without a generator the row is still made, with the null widget as its content.
		return SNew(STableRow<OptionType>, OwnerTable)[OnGenerateWidget.IsBound() ? OnGenerateWidget.Execute(Option) : SNullWidget::NullWidget];
	}
	void OnOptionClicked(OptionType Option)
	{
		// The item is stored and the menu closed before the report, so the handler sees the final
		// state and may change the options or open the menu again.
		SelectedItem = Option;
		SetIsOpen(false);
		OnSelectionChanged.ExecuteIfBound(Option, ESelectInfo::OnMouseClick);
	}

	const TArray<OptionType>* OptionsSource = nullptr;
	FOnGenerateWidget OnGenerateWidget;
	FOnSelectionChanged OnSelectionChanged;
	OptionType SelectedItem = OptionType();
	// Stays set after the menu closes, which is why GetOptionsList checks IsOpen first.
	TSharedPtr<SListView<OptionType>> OptionsList;
};
