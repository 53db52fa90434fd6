/*
 * Reads the error text from a command reply's JSON body.
 */
#include "UI/Kit/TeskuUiReplies.h"

#include "Commands/TeskuEnvelope.h"
#include "Dom/JsonObject.h"

FString TeskuUi::ErrorMessage(const FTeskuEnvelope& Reply, const FString& IfNone)
{
	// The fallback survives a missing body, error or message, since a failed read leaves it
	// untouched.
	FString Message = IfNone;
	const TSharedPtr<FJsonObject>* Error = nullptr;
	if (Reply.Body.IsValid() && Reply.Body->TryGetObjectField(TEXT("error"), Error) && Error && Error->IsValid())
	{
		(*Error)->TryGetStringField(TEXT("message"), Message);
	}
	return Message;
}
