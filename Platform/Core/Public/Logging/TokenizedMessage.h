// FTokenizedMessage: one message of a message log: a severity and a row of tokens (texts for
// now), which read together as the message's text.
#pragma once

#include "CoreMinimal.h"

namespace EMessageSeverity
{
	/** Lower is more severe. */
	enum Type : uint8
	{
		CriticalError = 0,
		Error = 1,
		PerformanceWarning = 2,
		Warning = 3,
		Info = 4,
	};
}

namespace EMessageToken
{
	enum Type : uint8
	{
		Action,
		Actor,
		AssetName,
		Documentation,
		Image,
		Object,
		Severity,
		Text,
		Tutorial,
		URL,
		EdGraph,
		DynamicText,
		Fix,
	};
}

/** One piece of a message. */
class CORE_API IMessageToken
{
public:
	virtual ~IMessageToken() = default;
	virtual EMessageToken::Type GetType() const = 0;
	virtual const FText& ToText() const { return CachedText; }

protected:
	FText CachedText;
};

/** A token of plain text. */
class CORE_API FTextToken : public IMessageToken
{
public:
	static TSharedRef<FTextToken> Create(const FText& InMessage);
	EMessageToken::Type GetType() const override { return EMessageToken::Text; }

private:
	explicit FTextToken(const FText& InMessage) { CachedText = InMessage; }
};

class CORE_API FTokenizedMessage
{
public:
	/** A message of the severity with the text as its first token (none when the text is empty). */
	static TSharedRef<FTokenizedMessage> Create(EMessageSeverity::Type InSeverity, const FText& InMessageText = FText());

	TSharedRef<FTokenizedMessage> AddToken(const TSharedRef<IMessageToken>& InToken);
	TSharedRef<FTokenizedMessage> AddText(const FText& InText) { return AddToken(FTextToken::Create(InText)); }

	EMessageSeverity::Type GetSeverity() const { return Severity; }
	void SetSeverity(EMessageSeverity::Type InSeverity) { Severity = InSeverity; }
	const TArray<TSharedRef<IMessageToken>>& GetMessageTokens() const { return MessageTokens; }
	/** The tokens' texts joined by spaces. */
	FText ToText() const;

	static FText GetSeverityText(EMessageSeverity::Type InSeverity);

private:
	TArray<TSharedRef<IMessageToken>> MessageTokens;
	EMessageSeverity::Type Severity = EMessageSeverity::Info;
	TWeakPtr<FTokenizedMessage> Self;
};
