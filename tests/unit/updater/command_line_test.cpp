#include "updater/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdaterCommandLine, SwitchesHelpAndErrors)
{
    struct Case {
        std::vector<const char*> args;
        CommandLineResult result;
        bool beta;
    } cases[] = {
        {{}, CommandLineResult::Run, false},
        {{"--beta"}, CommandLineResult::Run, true},
        {{"-beta"}, CommandLineResult::Run, true},
        {{"-h"}, CommandLineResult::Help, false},
        {{"--help"}, CommandLineResult::Help, false},
        {{"-x"}, CommandLineResult::SyntaxError, false},
        {{"--beta", "stray"}, CommandLineResult::SyntaxError, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("Updater")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        wxCmdLineParser parser;
        DescribeUpdaterCommandLine(parser);
        parser.SetCmdLine(static_cast<int>(argv.size() - 1), argv.data());
        bool beta = false;
        EXPECT_EQ(ParseUpdaterCommandLine(parser, &beta), c.result) << testing::PrintToString(c.args);
        EXPECT_EQ(beta, c.beta) << testing::PrintToString(c.args);
    }
}

} // namespace
