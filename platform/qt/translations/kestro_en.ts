<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>kestro</name>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>运行本机模型(&amp;S)</source>
        <translation>Run &amp;local model</translation>
    </message>
    <message>
        <source>连接网络模型(&amp;N)...</source>
        <translation>Connect to &amp;network model...</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>运行速度(&amp;V)</source>
        <translation>&amp;Speed</translation>
    </message>
    <message>
        <source>最快速度(&amp;1)</source>
        <translation>&amp;1 Fastest</translation>
    </message>
    <message>
        <source>32倍实时(&amp;2)</source>
        <translation>&amp;2 32 × real time</translation>
    </message>
    <message>
        <source>16倍实时(&amp;3)</source>
        <translation>&amp;3 16 × real time</translation>
    </message>
    <message>
        <source>8倍实时(&amp;4)</source>
        <translation>&amp;4 8 × real time</translation>
    </message>
    <message>
        <source>4倍实时(&amp;5)</source>
        <translation>&amp;5 4 × real time</translation>
    </message>
    <message>
        <source>2倍实时(&amp;6)</source>
        <translation>&amp;6 2 × real time</translation>
    </message>
    <message>
        <source>实时(&amp;7)</source>
        <translation>&amp;7 Real time</translation>
    </message>
    <message>
        <source>0.5倍实时(&amp;8)</source>
        <translation>&amp;8 0.5 × real time</translation>
    </message>
    <message>
        <source>记忆状态(&amp;S)</source>
        <translation>&amp;Save state</translation>
    </message>
    <message>
        <source>恢复状态(&amp;R)</source>
        <translation>&amp;Restore state</translation>
    </message>
    <message>
        <source>状态1</source>
        <translation>State 1</translation>
    </message>
    <message>
        <source>状态2</source>
        <translation>State 2</translation>
    </message>
    <message>
        <source>状态3</source>
        <translation>State 3</translation>
    </message>
    <message>
        <source>状态4</source>
        <translation>State 4</translation>
    </message>
    <message>
        <source>状态5</source>
        <translation>State 5</translation>
    </message>
    <message>
        <source>状态6</source>
        <translation>State 6</translation>
    </message>
    <message>
        <source>状态7</source>
        <translation>State 7</translation>
    </message>
    <message>
        <source>自动存储状态</source>
        <translation>Automatically saved state</translation>
    </message>
    <message>
        <source>评分(&amp;M)</source>
        <translation>Scori&amp;ng</translation>
    </message>
    <message>
        <source>查看成绩单(&amp;E)</source>
        <translation>View score sh&amp;eet</translation>
    </message>
    <message>
        <source>评分并终止程序(&amp;Q)</source>
        <translation>Score and &amp;quit</translation>
    </message>
    <message>
        <source>评分并暂停程序(&amp;P)</source>
        <translation>Score and &amp;pause</translation>
    </message>
    <message>
        <source>继续运行程序(&amp;R)</source>
        <translation>&amp;Resume</translation>
    </message>
    <message>
        <source>事故处理(&amp;E)</source>
        <translation>Faul&amp;ts</translation>
    </message>
    <message>
        <source>解除事故</source>
        <translation>Clear faults</translation>
    </message>
    <message>
        <source>事故1</source>
        <translation>Fault 1</translation>
    </message>
    <message>
        <source>事故2</source>
        <translation>Fault 2</translation>
    </message>
    <message>
        <source>事故3</source>
        <translation>Fault 3</translation>
    </message>
    <message>
        <source>事故4</source>
        <translation>Fault 4</translation>
    </message>
    <message>
        <source>事故5</source>
        <translation>Fault 5</translation>
    </message>
    <message>
        <source>事故6</source>
        <translation>Fault 6</translation>
    </message>
    <message>
        <source>事故7</source>
        <translation>Fault 7</translation>
    </message>
    <message>
        <source>事故8</source>
        <translation>Fault 8</translation>
    </message>
    <message>
        <source>画面(&amp;W)</source>
        <translation>&amp;Windows</translation>
    </message>
    <message>
        <source>过程报警(&amp;A)</source>
        <translation>Process &amp;alarms</translation>
    </message>
    <message>
        <source>趋势画面(&amp;T)</source>
        <translation>&amp;Trends</translation>
    </message>
    <message>
        <source>组态(&amp;C)</source>
        <translation>&amp;Configure</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>软件使用说明(&amp;C)</source>
        <translation>User &amp;manual</translation>
    </message>
    <message>
        <source>关于(&amp;A)...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>Screens</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>First</translation>
    </message>
    <message>
        <source>上页</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>关于 TORQ 1.1</source>
        <translation>About TORQ 1.1</translation>
    </message>
    <message>
        <source>仿计算机集散控制系统 TORQ 1.1 版</source>
        <translation>Simulated distributed control system TORQ, version 1.1</translation>
    </message>
    <message>
        <source>无法连接到服务器，程序将退出！</source>
        <translation>Cannot connect to the server; the program will end!</translation>
    </message>
    <message>
        <source> - 与仿真引擎的连接已断开</source>
        <translation> - the connection to the simulation engine has ended</translation>
    </message>
    <message>
        <source>与仿真引擎的连接已断开，操作已停止</source>
        <translation>The connection to the simulation engine has ended; operation has stopped</translation>
    </message>
    <message>
        <source>与仿真引擎的连接已断开，操作未执行！</source>
        <translation>The connection to the simulation engine has ended; the operation was not carried out!</translation>
    </message>
    <message>
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>无法重新连接到仿真引擎！</source>
        <translation>Cannot reconnect to the simulation engine!</translation>
    </message>
    <message>
        <source>评分并退出？本次练习将就此结束。</source>
        <translation>Score and quit? This exercise will end here.</translation>
    </message>
    <message>
        <source>关闭操作站？</source>
        <translation>Close the operator station?</translation>
    </message>
    <message>
        <source>无法打开图形列表！</source>
        <translation>Cannot open the screen list!</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>服务器地址</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>端口号</source>
        <translation>Port number</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>请输入一个介于 8000 和 9000 之间的整数。</source>
        <translation>Please enter an integer between 8000 and 9000.</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>调节器%s没有串级主调节器，不能投串级！</source>
        <translation>Regulator %s has no cascade master; it cannot go to cascade!</translation>
    </message>
    <message>
        <source>过程报警</source>
        <translation>Process alarms</translation>
    </message>
    <message>
        <source>报警列表</source>
        <translation>Alarm list</translation>
    </message>
    <message>
        <source>报警日志</source>
        <translation>Alarm journal</translation>
    </message>
    <message>
        <source>确认报警</source>
        <translation>Acknowledge alarms</translation>
    </message>
    <message>
        <source>导出CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>导出报警日志</source>
        <translation>Export the alarm journal</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>表号</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>报警</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Cleared</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Acknowledged</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>标记</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>清除数值</source>
        <translation>Clear values</translation>
    </message>
    <message>
        <source>未确认 %d 次</source>
        <translation>%d unacknowledged</translation>
    </message>
    <message>
        <source>报警 %d 次；每10分钟平均 %.1f、最多 %d；报警泛滥 %d 次；</source>
        <translation>%d alarms; per 10 minutes %.1f on average, at most %d; %d alarm floods; </translation>
    </message>
    <message>
        <source>；持续最久 %1 (%2 秒)</source>
        <translation>; longest %1 (%2 s)</translation>
    </message>
    <message>
        <source>趋势组</source>
        <translation>Trend group</translation>
    </message>
    <message>
        <source>显示信息提示窗</source>
        <translation>Show the information window</translation>
    </message>
    <message>
        <source>运行仿真软件</source>
        <translation>Run a simulation</translation>
    </message>
    <message>
        <source>停止仿真软件</source>
        <translation>Stop the simulation</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>仿真软件(D)</source>
        <translation>Simulation(&amp;D)</translation>
    </message>
    <message>
        <source>运行(R)</source>
        <translation>&amp;Run</translation>
    </message>
    <message>
        <source>停止(C)</source>
        <translation>Sto&amp;p</translation>
    </message>
    <message>
        <source>显示(D)</source>
        <translation>&amp;Display</translation>
    </message>
    <message>
        <source>TORQ窗口(V)</source>
        <translation>TORQ &amp;window</translation>
    </message>
    <message>
        <source>Vistrel窗口(F)</source>
        <translation>Vistrel &amp;field window</translation>
    </message>
    <message>
        <source>时标设定(&amp;V)</source>
        <translation>Time &amp;scale</translation>
    </message>
    <message>
        <source>状态记忆(S)</source>
        <translation>&amp;Save state</translation>
    </message>
    <message>
        <source>状态恢复(R)</source>
        <translation>&amp;Restore state</translation>
    </message>
    <message>
        <source>自动存储状态(8)</source>
        <translation>Automatically saved state (&amp;8)</translation>
    </message>
    <message>
        <source>事故训练(E)</source>
        <translation>Faul&amp;ts</translation>
    </message>
    <message>
        <source>解除事故(R)</source>
        <translation>&amp;Clear faults</translation>
    </message>
    <message>
        <source>智能评分(M)</source>
        <translation>Scori&amp;ng</translation>
    </message>
    <message>
        <source>查看成绩单(E)</source>
        <translation>View score sh&amp;eet</translation>
    </message>
    <message>
        <source>评分并终止仿真(Q)</source>
        <translation>Score and &amp;end the simulation</translation>
    </message>
    <message>
        <source>评分并暂停仿真(P)</source>
        <translation>Score and &amp;pause the simulation</translation>
    </message>
    <message>
        <source>继续运行仿真(R)</source>
        <translation>&amp;Continue the simulation</translation>
    </message>
    <message>
        <source>帮助(H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>软件使用说明(C)</source>
        <translation>User &amp;manual</translation>
    </message>
    <message>
        <source>关于(A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>学员台Vorlanta V1.0</source>
        <translation>Trainee station Vorlanta V1.0</translation>
    </message>
    <message>
        <source>学员台</source>
        <translation>Trainee station</translation>
    </message>
    <message>
        <source>学员台信息窗</source>
        <translation>Trainee station information</translation>
    </message>
    <message>
        <source>学员台信息窗——%s</source>
        <translation>Trainee station information — %s</translation>
    </message>
    <message>
        <source>化工过程动态模拟与分析系统ORVA V1.0</source>
        <translation>Dynamic simulation and analysis system for chemical processes ORVA V1.0</translation>
    </message>
    <message>
        <source>化工过程动态模拟与分析系统</source>
        <translation>Dynamic simulation and analysis system for chemical processes</translation>
    </message>
    <message>
        <source>右击通知区域的图标或使用菜单运行仿真软件</source>
        <translation>Right-click the notification-area icon or use the menu to run a simulation</translation>
    </message>
    <message>
        <source>关于 Vorlanta</source>
        <translation>About Vorlanta</translation>
    </message>
    <message>
        <source>%s还在运行，必须先关闭该程序！</source>
        <translation>%s is still running; close it first!</translation>
    </message>
    <message>
        <source>必须先运行工艺仿真，才能打开TORQ窗口!</source>
        <translation>Run a process simulation first to open the TORQ window!</translation>
    </message>
    <message>
        <source>必须先运行工艺仿真，才能打开Vistrel窗口!</source>
        <translation>Run a process simulation first to open the Vistrel window!</translation>
    </message>
    <message>
        <source>该工艺仿真没有配置Vistrel窗口!</source>
        <translation>This process simulation has no Vistrel window!</translation>
    </message>
    <message>
        <source>必须先运行仿真软件，才能查看对应帮助!</source>
        <translation>Run the simulation first to see its help!</translation>
    </message>
    <message>
        <source>msg%d消息发送错误!</source>
        <translation>Sending message %d failed!</translation>
    </message>
    <message>
        <source>没有收到成绩单：仿真软件的成绩单文件写入或读取错误!</source>
        <translation>No score sheet received: the simulation could not write or read its score sheet file!</translation>
    </message>
    <message>
        <source>成绩单文件%s写入错误!</source>
        <translation>The score sheet file %s could not be written!</translation>
    </message>
    <message>
        <source>评分并终止仿真？本次练习将就此结束。</source>
        <translation>Score and end the simulation? This exercise will end here.</translation>
    </message>
    <message>
        <source>停止仿真软件？本次练习将不评分就结束。</source>
        <translation>Stop the simulation? This exercise will end without a score.</translation>
    </message>
    <message>
        <source>退出学员台？正在运行的练习将停止。</source>
        <translation>Exit the trainee station? The running exercise will stop.</translation>
    </message>
    <message>
        <source>退出学员台？</source>
        <translation>Exit the trainee station?</translation>
    </message>
    <message>
        <source>教师要求关机：本机未允许关机(KESTRO_ALLOW_SHUTDOWN)，已拒绝</source>
        <translation>The teacher asked for a shutdown: this computer does not allow it (KESTRO_ALLOW_SHUTDOWN); refused</translation>
    </message>
    <message>
        <source>教师要求关机：关机命令无法执行</source>
        <translation>The teacher asked for a shutdown: the shutdown command could not be run</translation>
    </message>
    <message>
        <source>%s→中控室画面</source>
        <translation>%s → control room screens</translation>
    </message>
    <message>
        <source>%s→现场画面</source>
        <translation>%s → field screens</translation>
    </message>
    <message>
        <source>无法打开文件，导入失败!</source>
        <translation>Cannot open the file; import failed!</translation>
    </message>
    <message>
        <source>参数不足(9或者13)</source>
        <translation>Not enough fields (9 or 13)</translation>
    </message>
    <message>
        <source>侦听失败!</source>
        <translation>Listening failed!</translation>
    </message>
    <message>
        <source>套接字创建错误！</source>
        <translation>Socket creation error!</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>信息接收错误！</source>
        <translation>Receive error!</translation>
    </message>
    <message>
        <source>找不到软件使用说明：%s</source>
        <translation>The user manual cannot be found: %s</translation>
    </message>
    <message>
        <source>没有安装打开 %s 的 CHM 阅读器</source>
        <translation>no CHM reader is installed to open %s</translation>
    </message>
    <message>
        <source>%s 不存在</source>
        <translation>%s does not exist</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>组态类型</source>
        <translation>Element kind</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>棒图</source>
        <translation>Bar</translation>
    </message>
    <message>
        <source>跳转</source>
        <translation>Jump</translation>
    </message>
    <message>
        <source>变色</source>
        <translation>Colour change</translation>
    </message>
    <message>
        <source>变字</source>
        <translation>Text change</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>组态：数字</source>
        <translation>Configure: number</translation>
    </message>
    <message>
        <source>组态：棒图</source>
        <translation>Configure: bar</translation>
    </message>
    <message>
        <source>组态：跳转</source>
        <translation>Configure: jump</translation>
    </message>
    <message>
        <source>组态：变色</source>
        <translation>Configure: colour change</translation>
    </message>
    <message>
        <source>组态：变字</source>
        <translation>Configure: text change</translation>
    </message>
    <message>
        <source>表名：</source>
        <translation>Tag:</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>当前值</source>
        <translation>Current value</translation>
    </message>
    <message>
        <source>设定值</source>
        <translation>Set value</translation>
    </message>
    <message>
        <source>开度</source>
        <translation>Opening</translation>
    </message>
    <message>
        <source>总位数：</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>小数位数：</source>
        <translation>Decimals:</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>Colour:</translation>
    </message>
    <message>
        <source>小字体</source>
        <translation>Small font</translation>
    </message>
    <message>
        <source>上限：</source>
        <translation>Upper limit:</translation>
    </message>
    <message>
        <source>下限：</source>
        <translation>Lower limit:</translation>
    </message>
    <message>
        <source>标记颜色：</source>
        <translation>Marker colour:</translation>
    </message>
    <message>
        <source>液位颜色：</source>
        <translation>Level colour:</translation>
    </message>
    <message>
        <source>空白颜色：</source>
        <translation>Empty colour:</translation>
    </message>
    <message>
        <source>显示：</source>
        <translation>Shows:</translation>
    </message>
    <message>
        <source>跳转至：</source>
        <translation>Jump to:</translation>
    </message>
    <message>
        <source>（图、表、阀、泵）</source>
        <translation>(screen, instrument, valve, pump)</translation>
    </message>
    <message>
        <source>非弹出表</source>
        <translation>No faceplate</translation>
    </message>
    <message>
        <source>底色：</source>
        <translation>Background:</translation>
    </message>
    <message>
        <source>未激活颜色：</source>
        <translation>Inactive colour:</translation>
    </message>
    <message>
        <source>激活颜色：</source>
        <translation>Active colour:</translation>
    </message>
    <message>
        <source>闪烁</source>
        <translation>Blink</translation>
    </message>
    <message>
        <source>值为0时：</source>
        <translation>At value 0:</translation>
    </message>
    <message>
        <source>值大于0时：</source>
        <translation>At value &gt; 0:</translation>
    </message>
    <message>
        <source>关闭颜色</source>
        <translation>Colour when off</translation>
    </message>
    <message>
        <source>打开颜色</source>
        <translation>Colour when on</translation>
    </message>
    <message>
        <source>数据不全，如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>The data are incomplete; leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>小数位数超过了总位数！如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>More decimals than digits! Leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>未输入表名，如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>No tag entered; leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>下限超过了上限！如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>The lower limit is above the upper limit! Leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>未指定要调至至的对象名称，如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>No target to jump to; leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>未指定表名，如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>No tag given; leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>名称或文字中含有空格，保存后读不回来！如果现在退出，将不予保存数据。现在是否退出？</source>
        <translation>A name or text holds a blank and would not read back after saving! Leaving now stores nothing. Leave now?</translation>
    </message>
    <message>
        <source>退出组态模式</source>
        <translation>Leave configuration mode</translation>
    </message>
    <message>
        <source>是否保存修改内容？</source>
        <translation>Save the changes?</translation>
    </message>
    <message>
        <source>发现了未组态的矩形框，已用红色标出。请组态或删除后，再保存！</source>
        <translation>Unconfigured rectangles found, marked in red. Configure or delete them, then save!</translation>
    </message>
    <message>
        <source>一个画面最多有1000个矩形框，不能再添加！</source>
        <translation>A screen holds at most 1000 rectangles; no more can be added!</translation>
    </message>
    <message>
        <source>没有可组态的画面！</source>
        <translation>No screen to configure!</translation>
    </message>
    <message>
        <source>组态</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>无法写入组态文件 %s，修改内容仍在组态模式中。</source>
        <translation>Cannot write the configuration file %s; the changes stay in configuration mode.</translation>
    </message>
    <message>
        <source>组态文件 %s 中有 %d 个元素块不完整，画面不显示它们，保存时也不再写入。</source>
        <translation>The configuration file %s has %d incomplete element blocks; the screen does not show them and saving drops them.</translation>
    </message>
    <message>
        <source>无法打开文件 %1</source>
        <translation>Cannot open the file %1</translation>
    </message>
    <message>
        <source>无法写入文件%s！</source>
        <translation>Cannot write the file %s!</translation>
    </message>
    <message>
        <source>模拟时间</source>
        <translation>Simulated time</translation>
    </message>
    <message>
        <source>实    时</source>
        <translation>Real time     </translation>
    </message>
    <message>
        <source>文件%s(第%d行)中的名字%s太长(最多%d个字符)!</source>
        <translation>File %s (line %d): the name %s is too long (at most %d characters)!</translation>
    </message>
    <message>
        <source>文件%s(第%d行)中的端口号%s无效(1到65535)!</source>
        <translation>File %s (line %d): the port %s is not valid (1 to 65535)!</translation>
    </message>
    <message>
        <source>文件%s(第%d行)中的数据%s错误!</source>
        <translation>File %s (line %d): the data %s are wrong!</translation>
    </message>
    <message>
        <source>最快速度</source>
        <translation>fastest</translation>
    </message>
    <message>
        <source>32倍实时</source>
        <translation>32 × real time</translation>
    </message>
    <message>
        <source>16倍实时</source>
        <translation>16 × real time</translation>
    </message>
    <message>
        <source>8倍实时</source>
        <translation>8 × real time</translation>
    </message>
    <message>
        <source>4倍实时</source>
        <translation>4 × real time</translation>
    </message>
    <message>
        <source>2倍实时</source>
        <translation>2 × real time</translation>
    </message>
    <message>
        <source>实时</source>
        <translation>real time</translation>
    </message>
    <message>
        <source>0.5倍实时</source>
        <translation>0.5 × real time</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>paused</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>事故</source>
        <translation>Fault </translation>
    </message>
    <message>
        <source>事故：</source>
        <translation>Faults: </translation>
    </message>
    <message>
        <source>停止仿真软件？本次练习将就此结束，最后的成绩单留在mark.txt中。</source>
        <translation>Stop the simulation? This exercise will end here; its last score sheet stays in mark.txt.</translation>
    </message>
    <message>
        <source>清除上一位学员的记忆状态和成绩单(mark.txt)？新学员将从头开始。</source>
        <translation>Clear the previous trainee's saved states and score sheet (mark.txt)? The new trainee starts from the beginning.</translation>
    </message>
    <message>
        <source>学员登记</source>
        <translation>Trainee</translation>
    </message>
    <message>
        <source>姓名：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>学号：</source>
        <translation>Number:</translation>
    </message>
    <message>
        <source>单位：</source>
        <translation>Organisation:</translation>
    </message>
    <message>
        <source>开始练习</source>
        <translation>Start the exercise</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>仿真时间</source>
        <translation>Simulated time</translation>
    </message>
    <message>
        <source>PV/SV/MV 10分钟</source>
        <translation>PV/SV/MV 10 minutes</translation>
    </message>
    <message>
        <source>6分钟</source>
        <translation>6 minutes</translation>
    </message>
    <message>
        <source>30分钟</source>
        <translation>30 minutes</translation>
    </message>
    <message>
        <source>2小时</source>
        <translation>2 hours</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>服务器地址：</source>
        <translation>Server address:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>成绩单已写入%s。</source>
        <translation>The score sheet was written to %s.</translation>
    </message>
    <message>
        <source>请输入一个介于 %d 和 %d 之间的整数。</source>
        <translation>Please enter an integer between %d and %d.</translation>
    </message>
    <message>
        <source>虚拟盘号超出范围(C-Z)</source>
        <translation>The virtual drive letter is out of range (C-Z)</translation>
    </message>
    <message>
        <source>工作站号超出范围(1-35)</source>
        <translation>The station number is out of range (1-35)</translation>
    </message>
    <message>
        <source>工作盘%c:不能使用：%s</source>
        <translation>The working drive %c: cannot be used: %s</translation>
    </message>
    <message>
        <source>无法打开文件%s!</source>
        <translation>Cannot open the file %s!</translation>
    </message>
    <message>
        <source>数据文件%s中%s的文件名太长(最多31个字符)!</source>
        <translation>Data file %s: the file name of %s is too long (at most 31 characters)!</translation>
    </message>
    <message>
        <source>在%s.中缺少%s</source>
        <translation>%s lacks %s</translation>
    </message>
    <message>
        <source>msg消息发送错误!-----%d</source>
        <translation>Sending message %d failed!</translation>
    </message>
    <message>
        <source>reg.num消息发送错误!</source>
        <translation>Sending the regulator count failed!</translation>
    </message>
    <message>
        <source>reg.pmar消息发送错误!</source>
        <translation>Sending the regulator records failed!</translation>
    </message>
    <message>
        <source>gau.num消息发送错误!</source>
        <translation>Sending the gauge count failed!</translation>
    </message>
    <message>
        <source>gau.pmag消息发送错误!</source>
        <translation>Sending the gauge records failed!</translation>
    </message>
    <message>
        <source>man.num消息发送错误!</source>
        <translation>Sending the manual operator count failed!</translation>
    </message>
    <message>
        <source>man.pmmr消息发送错误!</source>
        <translation>Sending the manual operator records failed!</translation>
    </message>
    <message>
        <source>tsw.num消息发送错误!</source>
        <translation>Sending the switch count failed!</translation>
    </message>
    <message>
        <source>pmts1消息发送错误!</source>
        <translation>Sending the switch records failed!</translation>
    </message>
    <message>
        <source>刷新消息发送错误!</source>
        <translation>Sending the refresh failed!</translation>
    </message>
    <message>
        <source>群消息发送错误!</source>
        <translation>Sending the group message failed!</translation>
    </message>
    <message>
        <source>运行状态消息发送错误!</source>
        <translation>Sending the run state failed!</translation>
    </message>
    <message>
        <source>usys.nar信息接收错误！</source>
        <translation>Receiving the regulator count failed!</translation>
    </message>
    <message>
        <source>usys.nag信息接收错误！</source>
        <translation>Receiving the gauge count failed!</translation>
    </message>
    <message>
        <source>usys.nmr信息接收错误！</source>
        <translation>Receiving the manual operator count failed!</translation>
    </message>
    <message>
        <source>usys.nts信息接收错误！</source>
        <translation>Receiving the switch count failed!</translation>
    </message>
    <message>
        <source>usar信息接收错误！</source>
        <translation>Receiving the regulator records failed!</translation>
    </message>
    <message>
        <source>usag信息接收错误！</source>
        <translation>Receiving the gauge records failed!</translation>
    </message>
    <message>
        <source>usmr信息接收错误！</source>
        <translation>Receiving the manual operator records failed!</translation>
    </message>
    <message>
        <source>usts信息接收错误！</source>
        <translation>Receiving the switch records failed!</translation>
    </message>
    <message>
        <source>刷新信息接收错误！</source>
        <translation>Receiving the refresh failed!</translation>
    </message>
    <message>
        <source>套接字初始化错误！</source>
        <translation>Socket initialisation error!</translation>
    </message>
    <message>
        <source>请按下述规则输入虚拟盘号及站号:</source>
        <translation>Enter the virtual disk letter and the station number by this rule</translation>
    </message>
    <message>
        <source>例如,H16表示虚拟驱动器为H,操作站号为16.</source>
        <translation>For example H16 means virtual drive H, station 16.</translation>
    </message>
    <message>
        <source>你的选择是:</source>
        <translation>Your choice</translation>
    </message>
    <message>
        <source>输入端口号：</source>
        <translation>Enter the port number</translation>
    </message>
    <message>
        <source>NODE %s 未在pmpm中定义!</source>
        <translation>NODE %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>不可知的管网特性值!</source>
        <translation>Network characteristic value not recognised!</translation>
    </message>
    <message>
        <source>阀%s的入口物流%s错误!</source>
        <translation>Valve %s: inlet stream %s is wrong!</translation>
    </message>
    <message>
        <source>阀%s的出口物流%s错误!</source>
        <translation>Valve %s: outlet stream %s is wrong!</translation>
    </message>
    <message>
        <source>阀%s缺少数据!</source>
        <translation>Valve %s lacks data!</translation>
    </message>
    <message>
        <source>阀%s的控制器是%s?</source>
        <translation>Valve %s: controller is %s?</translation>
    </message>
    <message>
        <source>物流%s相态错误或阀%s相态错误!</source>
        <translation>Stream %s or valve %s has a wrong phase!</translation>
    </message>
    <message>
        <source>文件%s中阀%s缺少子阀!</source>
        <translation>In file %s, valve %s lacks sub-valves!</translation>
    </message>
    <message>
        <source>文件%s中阀%s的子阀过多!</source>
        <translation>In file %s, valve %s has too many sub-valves!</translation>
    </message>
    <message>
        <source>文件%s中阀%s的子阀错误!</source>
        <translation>In file %s, valve %s has a wrong sub-valve!</translation>
    </message>
    <message>
        <source>调节器%s的串级调节器错误</source>
        <translation>Regulator %s: its cascade regulator is wrong</translation>
    </message>
    <message>
        <source>开关%s的附加物%s错误!</source>
        <translation>Switch %s: attachment %s is wrong!</translation>
    </message>
    <message>
        <source>DTANK %s 未在pmpm中定义!</source>
        <translation>DTANK %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>设备%s缺少参数!</source>
        <translation>Equipment %s lacks parameters!</translation>
    </message>
    <message>
        <source>DTANK %s有夹套存在,物流顺序错误!</source>
        <translation>DTANK %s has a jacket, the stream order is wrong!</translation>
    </message>
    <message>
        <source>物流%s, 物流%s 和 DTANK %s 相态不匹配!</source>
        <translation>Streams %s, %s and DTANK %s do not match in phase!</translation>
    </message>
    <message>
        <source>DTANK %s没有液相出料!</source>
        <translation>DTANK %s has no liquid outlet!</translation>
    </message>
    <message>
        <source>DTANK %s没有气相出料!</source>
        <translation>DTANK %s has no vapour outlet!</translation>
    </message>
    <message>
        <source>两相罐%s的物流总数不对</source>
        <translation>Two-phase tank %s: wrong total number of streams</translation>
    </message>
    <message>
        <source>ATANK %s 未在pmpm中定义!</source>
        <translation>ATANK %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>ATANK %s 缺少设备参数!</source>
        <translation>ATANK %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>ATANK %s 的初始物流%s名称错误!</source>
        <translation>ATANK %s: initial stream name %s is wrong!</translation>
    </message>
    <message>
        <source>物流 %s 的相态必须是 0 或 1!</source>
        <translation>The phase of stream %s must be 0 or 1!</translation>
    </message>
    <message>
        <source>ATANK %s 的溢流物流%s名称错误!</source>
        <translation>ATANK %s: overflow stream name %s is wrong!</translation>
    </message>
    <message>
        <source>ATANK %s 上的控制器%s错误!</source>
        <translation>ATANK %s: controller %s is wrong!</translation>
    </message>
    <message>
        <source>进入ATANK(%s)的物流%s相态错误!</source>
        <translation>ATANK(%s): the entering stream %s has a wrong phase!</translation>
    </message>
    <message>
        <source>BTANK(%s) 缺少设备参数!</source>
        <translation>BTANK(%s) lacks equipment parameters!</translation>
    </message>
    <message>
        <source>BTANK(%s)的初始物流名称(%s)错误!</source>
        <translation>BTANK(%s): initial stream name (%s) is wrong!</translation>
    </message>
    <message>
        <source>BTANK(%s)上的控制器%s错误!</source>
        <translation>BTANK(%s): controller %s is wrong!</translation>
    </message>
    <message>
        <source>CTANK %s 未在pmpm中定义!</source>
        <translation>CTANK %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>CTANK(%s) 缺少设备参数!</source>
        <translation>CTANK(%s) lacks equipment parameters!</translation>
    </message>
    <message>
        <source>CTANK(%s)的初始物流名称(%s)错误!</source>
        <translation>CTANK(%s): initial stream name (%s) is wrong!</translation>
    </message>
    <message>
        <source>CTANK(%s)上的控制器%s错误!</source>
        <translation>CTANK(%s): controller %s is wrong!</translation>
    </message>
    <message>
        <source>CTANK(%s)的Hx(物流:%s)错误!</source>
        <translation>CTANK(%s): Hx of stream %s is wrong!</translation>
    </message>
    <message>
        <source>不同文件中CTANK(%s)的物流%s的相态不同!</source>
        <translation>CTANK(%s): stream %s has different phases in different data files!</translation>
    </message>
    <message>
        <source>CONDENS %s 未在pmpm中定义!</source>
        <translation>CONDENS %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>CDTANK%s缺少设备参数!</source>
        <translation>CDTANK %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>TANK %s 未在pmpm中定义!</source>
        <translation>TANK %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>TTANK %s 设备参数不足!</source>
        <translation>TTANK %s has too few equipment parameters!</translation>
    </message>
    <message>
        <source>TTANK %s 有夹套存在,物流顺序错误!</source>
        <translation>TTANK %s has a jacket, the stream order is wrong!</translation>
    </message>
    <message>
        <source>物流%s, 物流%s 和 TTANK %s 相态不匹配!</source>
        <translation>Streams %s, %s and TTANK %s do not match in phase!</translation>
    </message>
    <message>
        <source>TTANK %s 没有液相出料!</source>
        <translation>TTANK %s has no liquid outlet!</translation>
    </message>
    <message>
        <source>TTANK %s 没有气相出料!</source>
        <translation>TTANK %s has no vapour outlet!</translation>
    </message>
    <message>
        <source>TTANK %s 的参数%hd错误!</source>
        <translation>TTANK %s: parameter %hd is wrong!</translation>
    </message>
    <message>
        <source>物流%s不是液相!</source>
        <translation>Stream %s is not liquid!</translation>
    </message>
    <message>
        <source>三相罐%s的物流太少!</source>
        <translation>Three-phase tank %s has too few streams!</translation>
    </message>
    <message>
        <source>TYPE17(%s) 缺少设备参数!</source>
        <translation>TYPE17(%s) lacks equipment parameters!</translation>
    </message>
    <message>
        <source>TYPE17 %s有夹套存在,物流顺序错误!</source>
        <translation>TYPE17 %s has a jacket, the stream order is wrong!</translation>
    </message>
    <message>
        <source>物流%s, 物流%s 和 TYPE17 %s 相态不匹配!</source>
        <translation>Streams %s, %s and TYPE17 %s do not match in phase!</translation>
    </message>
    <message>
        <source>TYPE17%s的物流总数不对</source>
        <translation>TYPE17 %s: wrong total number of streams</translation>
    </message>
    <message>
        <source>压缩机%s的物流个数错误(不等于2)!</source>
        <translation>Compressor %s has a wrong number of streams, not 2!</translation>
    </message>
    <message>
        <source>压缩机%s的物流顺序错误!</source>
        <translation>Compressor %s has a wrong stream order!</translation>
    </message>
    <message>
        <source>压缩机%s缺少设备参数!</source>
        <translation>Compressor %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>GHEXC %s 未在pmpm中定义!</source>
        <translation>GHEXC %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>换热器%s的物流个数错误(不等于4)!</source>
        <translation>Exchanger %s has a wrong number of streams, not 4!</translation>
    </message>
    <message>
        <source>换热器%s的物流顺序错误!</source>
        <translation>Exchanger %s has a wrong stream order!</translation>
    </message>
    <message>
        <source>换热器%s缺少设备参数!</source>
        <translation>Exchanger %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>物流%s和物流%s同换热器%s的相态不匹配!</source>
        <translation>Streams %s and %s do not match exchanger %s in phase!</translation>
    </message>
    <message>
        <source>SHEXC %s 未在pmpm中定义!</source>
        <translation>SHEXC %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>THEAT 在不同文件中名称不相同 %s &lt;=&gt; %s!</source>
        <translation>THEAT names differ between the files, %s &lt;=&gt; %s!</translation>
    </message>
    <message>
        <source>文件%s中THEAT%s缺少参数!</source>
        <translation>File %s: THEAT %s lacks parameters!</translation>
    </message>
    <message>
        <source>THEAT %s 未在pmpm中定义!</source>
        <translation>THEAT %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>THEAT %s 必须至少有8条物流!</source>
        <translation>THEAT %s must have at least 8 streams!</translation>
    </message>
    <message>
        <source>THEAT %s 物流顺序错误!</source>
        <translation>THEAT %s has a wrong stream order!</translation>
    </message>
    <message>
        <source>THEAT %s 缺少设备参数!</source>
        <translation>THEAT %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>THEAT %s 在不同文件中物流数目不匹配!</source>
        <translation>THEAT %s: the stream counts in the different files do not match!</translation>
    </message>
    <message>
        <source>管式加热炉%s物流错误或设备参数错误!</source>
        <translation>Tube furnace %s: stream error or equipment parameter error!</translation>
    </message>
    <message>
        <source>读反应器文件时名称不匹配: %s &lt;=&gt; %s!</source>
        <translation>Name mismatch while reading the reactor file: %s &lt;=&gt; %s!</translation>
    </message>
    <message>
        <source>文件%s中反应器数目大于%d!</source>
        <translation>File %s: more than %d reactions!</translation>
    </message>
    <message>
        <source>文件%s中组分名称无效!</source>
        <translation>File %s: invalid component name!</translation>
    </message>
    <message>
        <source>TREAC %s 未在pmpm中定义!</source>
        <translation>TREAC %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>TREAC %s 缺少设备参数!</source>
        <translation>TREAC %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>TREAC %s 的物流顺序错误!</source>
        <translation>TREAC %s has a wrong stream order!</translation>
    </message>
    <message>
        <source>PDIST %s 缺少设备参数!</source>
        <translation>PDIST %s lacks equipment parameters!</translation>
    </message>
    <message>
        <source>PDIST %s 未在pmpm中定义!</source>
        <translation>PDIST %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>PDIST 名字是%s?</source>
        <translation>Is the PDIST name %s?</translation>
    </message>
    <message>
        <source>塔%s的塔板数对吗?</source>
        <translation>Is the tray count of column %s right?</translation>
    </message>
    <message>
        <source>TDIST %s 未在pmpm中定义!</source>
        <translation>TDIST %s is not defined in pmpm!</translation>
    </message>
    <message>
        <source>TDIST组分中没有氮气!</source>
        <translation>No nitrogen among the TDIST components!</translation>
    </message>
    <message>
        <source>TDIST组分中没有氧气!!</source>
        <translation>No oxygen among the TDIST components!</translation>
    </message>
    <message>
        <source>文件%s(第%hd行)中数据错误!</source>
        <translation>Data error in file %s, line %hd!</translation>
    </message>
    <message>
        <source>你必须有一个开关叫stop</source>
        <translation>You must have a switch called stop</translation>
    </message>
    <message>
        <source>评分系统内存分配错误!</source>
        <translation>Scoring system memory allocation error!</translation>
    </message>
    <message>
        <source>没有输入有效的端口号，程序将退出！</source>
        <translation>No valid port number entered, the program will exit!</translation>
    </message>
    <message>
        <source>Windows 套接字初始化失败。</source>
        <translation>Windows sockets initialisation failed.</translation>
    </message>
</context>
</TS>
