#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <string>

// Puts the process's LC_NUMERIC on German (decimal comma), as desktop hosts do, and back to what
// it was when it goes. Where the system has no German locale it builds one in a temporary folder
// with localedef (Debian package locales) and points LOCPATH there. isActive() is false, with a
// reason, when neither works: a test must fail then, not pass without the locale.
class ScopedDecimalCommaLocale
{
public:
    ScopedDecimalCommaLocale()
    {
        previous = std::setlocale (LC_NUMERIC, nullptr);
        if (std::setlocale (LC_NUMERIC, localeName) == nullptr)
            buildLocale();

        const auto* conventions = std::localeconv();
        active = conventions != nullptr && std::string (conventions->decimal_point) == ",";
        if (! active && problem.isEmpty())
            problem = "LC_NUMERIC has no decimal comma after switching to " + juce::String (localeName);
    }

    ~ScopedDecimalCommaLocale()
    {
        std::setlocale (LC_NUMERIC, previous.c_str());
        if (folder.exists())
        {
            if (hadLocPath)
                ::setenv ("LOCPATH", previousLocPath.c_str(), 1);
            else
                ::unsetenv ("LOCPATH");
            folder.deleteRecursively();
        }
    }

    bool isActive() const { return active; }
    const juce::String& whyNot() const { return problem; }

private:
    void buildLocale()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-locale", "", false);
        folder.createDirectory();

        juce::ChildProcess localedef;
        const auto target = folder.getChildFile (localeName).getFullPathName();
        if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target }))
        {
            problem = "localedef could not be started";
            return;
        }
        const auto output = localedef.readAllProcessOutput();
        localedef.waitForProcessToFinish (60000);

        if (const char* old = std::getenv ("LOCPATH"))
        {
            hadLocPath = true;
            previousLocPath = old;
        }
        ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

        if (std::setlocale (LC_NUMERIC, localeName) == nullptr)
            problem = "no " + juce::String (localeName) + " locale, and localedef did not make one: " + output;
    }

    static constexpr const char* localeName = "de_DE.UTF-8";
    std::string previous, previousLocPath;
    bool hadLocPath = false, active = false;
    juce::File folder;
    juce::String problem;
};
