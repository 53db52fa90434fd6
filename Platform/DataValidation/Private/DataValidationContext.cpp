/*
 * Collects validation messages as issues with a severity, then counts them or sorts them into
 * lists. The comparisons rely on the severity enum running from most to least severe, so "<=
 * Error" takes in Error and anything graver.
 */
#include "Misc/DataValidation.h"

void FDataValidationContext::AddMessage(const TSharedRef<FTokenizedMessage>& InMessage)
{
	FIssue Issue(InMessage->ToText(), InMessage->GetSeverity());
	Issue.TokenizedMessage = InMessage;
	Issues.Add(MoveTemp(Issue));
}

void FDataValidationContext::AddMessage(EMessageSeverity::Type InSeverity, const FText& InText)
{
	Issues.Add(FIssue(InText, InSeverity));
}

uint32 FDataValidationContext::GetNumErrors() const
{
	uint32 Count = 0;
	for (const FIssue& Issue : Issues) { Count += Issue.Severity <= EMessageSeverity::Error ? 1 : 0; }
	return Count;
}

uint32 FDataValidationContext::GetNumWarnings() const
{
	uint32 Count = 0;
	for (const FIssue& Issue : Issues)
	{
		Count += Issue.Severity == EMessageSeverity::Warning || Issue.Severity == EMessageSeverity::PerformanceWarning ? 1 : 0;
	}
	return Count;
}

// Appends to the caller's arrays without clearing them, so results of several contexts can be
// gathered. Messages milder than a warning are dropped when OutMessages is null.
void FDataValidationContext::SplitIssues(TArray<FText>& OutWarnings, TArray<FText>& OutErrors, TArray<FText>* OutMessages) const
{
	for (const FIssue& Issue : Issues)
	{
		if (Issue.Severity <= EMessageSeverity::Error) { OutErrors.Add(Issue.Message); }
		else if (Issue.Severity <= EMessageSeverity::Warning) { OutWarnings.Add(Issue.Message); }
		else if (OutMessages) { OutMessages->Add(Issue.Message); }
	}
}
