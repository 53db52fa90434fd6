/*
 * Builds a small menu of links to the web site and the bug report mail, each opened through the
 * shared OpenUrl or OpenTopUp. Addresses are put together when an entry is chosen; only the labels
 * and tips are fixed when the menu is built.
 */
#include "UI/Kit/TeskuLinksMenu.h"

#include "CoreGlobals.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "UI/Kit/TeskuUiNotify.h"

#define LOCTEXT_NAMESPACE "TeskuUi"

const TCHAR* const TeskuUi::BugReportAddress = TEXT("bugs@tesku.example");

namespace Tesku::Private::LinksMenu
{
	/** Only letters and spaces, so writing each space as %20 is its whole encoding. */
	const TCHAR* const BugSubject = TEXT("Tesku for Unreal Engine bug");

	// Adds an entry without an icon. The choice is moved into the delegate, which keeps it for as
	// long as the menu lives.
	void AddLink(FMenuBuilder& Menu, const FText& Label, const FText& Tip, TFunction<void()> OnChoice)
	{
		Menu.AddMenuEntry(Label, Tip, FSlateIcon(), FUIAction(FExecuteAction::CreateLambda(MoveTemp(OnChoice))));
	}
}

FString TeskuUi::ApiKeyPageUrl()
{
	return FString(WebSite) + TEXT("/dashboard/projects?settings=api");
}

FString TeskuUi::BugReportMailUrl()
{
	using namespace Tesku::Private::LinksMenu;
	// The encoded subject is appended after Printf. Written into the format string itself, its %
	// signs would be read as format specifiers.
	return FString::Printf(TEXT("mailto:%s?subject="), BugReportAddress) + FString(BugSubject).Replace(TEXT(" "), TEXT("%20"));
}

TSharedRef<SWidget> TeskuUi::MakeLinksBlock()
{
	using namespace Tesku::Private::LinksMenu;
	// The scheme is cut for display only, so labels show the bare host name; the links use WebSite
	// in full.
	const FText Site = FText::FromString(FString(WebSite).Replace(TEXT("https://"), TEXT("")));
	FMenuBuilder Menu(true, nullptr);
	AddLink(Menu, LOCTEXT("LinkTopUp", "Top up credits"),
		FText::Format(LOCTEXT("LinkTopUpTip", "Credits are bought on {0}."), Site), [] { OpenTopUp(); });
	// The URL is a temporary string that lives until OpenUrl returns, so the pointer taken from it
	// with * is good for that call only.
	AddLink(Menu, LOCTEXT("LinkApiKey", "Get an API key"),
		FText::Format(LOCTEXT("LinkApiKeyTip", "Make or copy your key on {0}, then paste it into the Tesku settings."), Site),
		[] { OpenUrl(*ApiKeyPageUrl()); });
	AddLink(Menu, FText::Format(LOCTEXT("LinkWebsite", "Open {0}"), Site), LOCTEXT("LinkWebsiteTip", "Your projects, library and account in the browser"),
		[] { OpenUrl(*(FString(WebSite) + TEXT("/"))); });
	AddLink(Menu, LOCTEXT("LinkBug", "Report a bug"),
		FText::Format(LOCTEXT("LinkBugTip", "Found a bug? Write to {0}: a report can earn credits."), FText::FromString(BugReportAddress)),
		[] { OpenUrl(*BugReportMailUrl()); });
	return Menu.MakeWidget();
}

#undef LOCTEXT_NAMESPACE
