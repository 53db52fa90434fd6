#include "Notices/TeskuNotices.h"

#include "TeskuLog.h"

namespace Tesku::Private::Notices
{
	/** Made on first use, so a registration while the module's statics start finds it made. */
	TeskuNotices::FShow& Show()
	{
		static TeskuNotices::FShow Value;
		return Value;
	}
}

void TeskuNotices::SetShow(FShow InShow)
{
	Tesku::Private::Notices::Show() = MoveTemp(InShow);
}

void TeskuNotices::Post(const FText& Text, ETeskuNotifyKind Kind)
{
	const FShow& Show = Tesku::Private::Notices::Show();
	if (Show)
	{
		Show(Text, Kind);
		return;
	}
	UE_LOG(LogTesku, Log, TEXT("%s"), *Text.ToString());
}
