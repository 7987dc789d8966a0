<?xml version="1.0" encoding="UTF-8"?>
<ESRGrammar>
<scene name="demo">
<sentence ID="10">
<listref ref="cmds"/>
</sentence>
<sentence ID="20">
<listref ref="cmds"/>
<listref ref="cmds"/>
</sentence>
</scene>
</ESRGrammar>
