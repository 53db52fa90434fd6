/*
 * Lets the user name an image by typing a path, by browsing or by dropping a file, and hands the
 * path to the panel. The panel owns it: the widgets read it back through the Path function and
 * report changes through OnChanged, so a picked file appears in the box and the preview only once
 * the panel has stored it. Typed text is passed on as it is, while browsed and dropped files
 * arrive as absolute paths. The extension test is applied to drops alone.
 */
#include "UI/Kit/TeskuImagePicker.h"

#include "CoreGlobals.h"
#include "DesktopPlatformModule.h"
#include "Framework/Application/SlateApplication.h"
#include "IDesktopPlatform.h"
#include "Input/DragAndDrop.h"
#include "Misc/Paths.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"

#define LOCTEXT_NAMESPACE "TeskuUi"

// The part before the bar is the text shown, the part after it the patterns matched. The same four
// extensions are listed in IsImageFileName, so a new format has to be added in both places.
const TCHAR* const TeskuUi::ImageFileFilter = TEXT("Images (*.png;*.jpg;*.jpeg;*.webp)|*.png;*.jpg;*.jpeg;*.webp");

namespace Tesku::Private::ImagePicker
{
	constexpr float PreviewSize = 96.0f;
	constexpr float PathBoxMaxDesiredWidth = 240.0f;

	/** The file the preview shows: the panel's path without the spaces a paste may bring. */
	FString PreviewFile(const TFunction<FString()>& Path)
	{
		return Path().TrimStartAndEnd();
	}
}

bool TeskuUi::IsImageFileName(const FString& Path)
{
	// Lower-casing lets "Photo.JPEG" pass. A name without an extension gives an empty string and
	// fails. Only the name is looked at: the file is not opened and need not exist.
	const FString Extension = FPaths::GetExtension(Path).ToLower();
	return Extension == TEXT("png") || Extension == TEXT("jpg") || Extension == TEXT("jpeg") || Extension == TEXT("webp");
}

FString TeskuUi::BrowseForImage()
{
	// A modal dialog would hold up an unattended test run until somebody closed it.
	if (GIsAutomationTesting) { return FString(); }
	IDesktopPlatform* Desktop = FDesktopPlatformModule::Get();
	if (!Desktop) { return FString(); }
	// The parent window keeps the dialog in front of the editor. Without Slate the dialog gets no
	// parent.
	const void* Parent = FSlateApplication::IsInitialized() ? FSlateApplication::Get().FindBestParentWindowHandleForDialogs(nullptr) : nullptr;
	TArray<FString> Chosen;
	// Both a refusal and an empty list count as cancelled; the second test is what makes reading
	// Chosen[0] below valid.
	if (!Desktop->OpenFileDialog(Parent, LOCTEXT("BrowseTitle", "Choose an image").ToString(), FString(), FString(), ImageFileFilter, 0, Chosen)
		|| Chosen.IsEmpty())
	{
		return FString();
	}
	// The dialog may hand back a path relative to the engine's working folder, so it is made
	// absolute before a panel keeps it.
	return FPaths::ConvertRelativePathToFull(Chosen[0]);
}

TSharedRef<SWidget> TeskuUi::MakeBrowseButton(const FString& Id, TFunction<void(const FString&)> OnPicked)
{
	return Tag(SNew(SButton)
		.Text(LOCTEXT("Browse", "Browse..."))
		.ToolTipText(LOCTEXT("BrowseTip", "Choose an image file (.png, .jpg, .webp)"))
		.OnClicked_Lambda([OnPicked = MoveTemp(OnPicked)]()
		{
			// The click waits here until the dialog closes. An empty result means nothing was
			// chosen, and the panel keeps the path it had.
			const FString Picked = BrowseForImage();
			if (!Picked.IsEmpty() && OnPicked) { OnPicked(Picked); }
			return FReply::Handled();
		}), Id);
}

// Path must be bound, as the box and the preview call it without a check; OnChanged may be left
// empty. Both are copied into the widgets, so whatever they capture has to live as long as the
// row.
TSharedRef<SWidget> TeskuUi::MakeImagePicker(const FString& IdPrefix, const FText& Hint, const FText& Tooltip,
	TFunction<FString()> Path, TFunction<void(const FString&)> OnChanged)
{
	using namespace Tesku::Private::ImagePicker;
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
			[
				// A long hint must not make the row ask for more than a narrow dock has: the box fills
				// whatever width the row is given.
				SNew(SBox)
				.MaxDesiredWidth(PathBoxMaxDesiredWidth)
				[
					Tag(SNew(SEditableTextBox)
						.HintText(Hint)
						.ToolTipText(Tooltip)
						.Text_Lambda([Path]() { return FText::FromString(Path()); })
						.OnTextCommitted_Lambda([OnChanged](const FText& Text, ETextCommit::Type)
						{
							if (OnChanged) { OnChanged(Text.ToString()); }
						}), IdPrefix)
				]
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				MakeBrowseButton(IdPrefix + TEXT("Browse"), OnChanged)
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f, 0.0f, 0.0f))
		[
			SNew(SBox)
			.HAlign(HAlign_Left)
			.Visibility_Lambda([Path]()
			{
				// Path and disk are checked whenever Slate asks for the visibility, so the preview
				// appears or goes when the file does, without an event. Collapsed also gives its
				// space back to the panel.
				const FString File = PreviewFile(Path);
				return File.IsEmpty() || !FPaths::FileExists(File) ? EVisibility::Collapsed : EVisibility::Visible;
			})
			[
				Tag(SNew(STeskuThumbnail)
					.ImagePath_Lambda([Path]() { return PreviewFile(Path); })
					.Size(PreviewSize),
					IdPrefix + TEXT("Preview"))
			]
		];
}

FString TeskuUi::DroppedImagePath(const FDragDropEvent& Event)
{
	// Null when the drag is of another kind, such as an asset dragged inside the editor. HasFiles
	// then rules out outside drags that carry only text.
	const TSharedPtr<FExternalDragOperation> Drag = Event.GetOperationAs<FExternalDragOperation>();
	if (!Drag.IsValid() || !Drag->HasFiles()) { return FString(); }
	for (const FString& File : Drag->GetFiles())
	{
		// Files that are not images are passed over: for notes.txt, a.PNG and b.jpg the result is
		// the full path of a.PNG, and b.jpg is ignored.
		if (IsImageFileName(File)) { return FPaths::ConvertRelativePathToFull(File); }
	}
	return FString();
}

#undef LOCTEXT_NAMESPACE
